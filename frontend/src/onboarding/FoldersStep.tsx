import FolderField from "../widgets/FolderField";

interface Props {
  musicFolder: string | null;
  seratoFolder: string | null;
  onChooseMusic(): void;
  onChooseSerato(): void;
  onContinue(): void;
}

export default function FoldersStep(props: Props) {
  return (
    <section className="form-section text-left">
      <h3>Sua biblioteca</h3>
      <FolderField label="Pasta das músicas" path={props.musicFolder} onChoose={props.onChooseMusic} />
      <FolderField label="Pasta do Serato (_Serato_)" path={props.seratoFolder} onChoose={props.onChooseSerato} />
      <div className="actions">
        <button type="button" className="primary" onClick={props.onContinue}>
          Continuar
        </button>
      </div>
    </section>
  );
}
