import TextField from "../widgets/TextField";

interface Props {
  artistName: string;
  styles: string;
  isSaving: boolean;
  onArtistNameChange(value: string): void;
  onStylesChange(value: string): void;
  onContinue(): void;
}

export default function ProfileStep(props: Props) {
  return (
    <section className="form-section text-left">
      <h3>Seu perfil de DJ</h3>
      <TextField
        label="Nome artístico"
        value={props.artistName}
        disabled={props.isSaving}
        onChange={props.onArtistNameChange}
      />
      <TextField
        label="Estilos musicais (separados por vírgula)"
        value={props.styles}
        placeholder="house, techno, open format"
        disabled={props.isSaving}
        onChange={props.onStylesChange}
      />
      <div className="actions">
        <button type="button" className="primary" disabled={props.isSaving} onClick={props.onContinue}>
          {props.isSaving ? "Salvando…" : "Continuar"}
        </button>
      </div>
    </section>
  );
}
