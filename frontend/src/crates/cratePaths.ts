// Paths of the music folder in the separator that the folder itself is written with.

export function pathSeparatorOf(path: string): "/" | "\\" {
  return path.includes("\\") && !path.includes("/") ? "\\" : "/";
}

// Called once per track of the library: a slice, not a split into pieces.
export function trackNameOf(path: string): string {
  const last = path.slice(path.lastIndexOf(pathSeparatorOf(path)) + 1);
  return last === "" ? path : last;
}

export function joinMusicPath(root: string, segments: readonly string[]): string {
  const sep = pathSeparatorOf(root);
  const base = root.endsWith(sep) ? root.slice(0, -sep.length) : root;
  return [base, ...segments].join(sep);
}

// Where `path` is once `movedFrom` has become `movedTo` (unchanged when it is not inside).
export function followMove(path: string, movedFrom: string, movedTo: string, sep: string): string {
  if (path === movedFrom) return movedTo;
  const prefix = movedFrom.endsWith(sep) ? movedFrom : movedFrom + sep;
  return path.startsWith(prefix) ? movedTo + sep + path.slice(prefix.length) : path;
}
