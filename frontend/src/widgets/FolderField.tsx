// A labelled folder: the chosen path (or that none is chosen) and the button that picks one.
interface Props {
  label: string;
  path: string | null;
  onChoose(): void;
}

export default function FolderField({ label, path, onChoose }: Props) {
  return (
    <div className="field">
      <label>{label}</label>
      <div className="path-row">
        <span className="path-value" title={path ?? undefined}>
          {path ?? "Nenhuma pasta selecionada"}
        </span>
        <button type="button" onClick={onChoose}>
          Escolher…
        </button>
      </div>
    </div>
  );
}
