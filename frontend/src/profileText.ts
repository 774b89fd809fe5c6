// How the profile fields turn into what `update_profile` takes, and back.
import type { AccountUser, UpdateProfileRequest } from "./records";

// "house, , techno," -> ["house", "techno"]: every item trimmed, the blank ones dropped.
export function splitList(text: string): string[] {
  return text
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item !== "");
}

export function joinList(items: readonly string[]): string {
  return items.join(", ");
}

// The wizard's first artist name: the artist name when set (even empty), else the display name.
export function initialArtistName(user: AccountUser | null): string {
  if (user === null) return "";
  return user.artist_name ?? user.display_name;
}

// The wizard's first styles: the ones the user has, so that saving the step keeps them.
export function initialStyles(user: AccountUser | null): string {
  return user === null ? "" : joinList(user.music_styles);
}

export function wizardProfileRequest(artistName: string, styles: string): UpdateProfileRequest {
  const request: UpdateProfileRequest = {};
  const trimmed = artistName.trim();
  if (trimmed !== "") request.artist_name = trimmed;
  request.music_styles = splitList(styles);
  return request;
}

export const profileTextKeys = [
  "artist_name",
  "city",
  "bio",
  "link_instagram",
  "link_soundcloud",
  "link_mixcloud",
  "link_youtube",
  "link_website",
] as const;

export type ProfileTextKey = (typeof profileTextKeys)[number];

export interface ProfileFields extends Record<ProfileTextKey, string> {
  music_styles: string;
  event_types: string;
}

export function profileFieldsOf(user: AccountUser): ProfileFields {
  return {
    artist_name: user.artist_name ?? "",
    city: user.city ?? "",
    bio: user.bio ?? "",
    link_instagram: user.link_instagram ?? "",
    link_soundcloud: user.link_soundcloud ?? "",
    link_mixcloud: user.link_mixcloud ?? "",
    link_youtube: user.link_youtube ?? "",
    link_website: user.link_website ?? "",
    music_styles: joinList(user.music_styles),
    event_types: joinList(user.event_types),
  };
}

// A field left empty is left out, unless the user emptied a value the service holds: that one
// goes as an empty text, so that it is cleared rather than kept.
export function profileRequest(fields: ProfileFields, user: AccountUser): UpdateProfileRequest {
  const request: UpdateProfileRequest = {};
  for (const key of profileTextKeys) {
    const trimmed = fields[key].trim();
    const held = (user[key] ?? "").trim();
    if (trimmed !== "" || held !== "") request[key] = trimmed;
  }
  request.music_styles = splitList(fields.music_styles);
  request.event_types = splitList(fields.event_types);
  return request;
}
