import FullPageScreen from "../widgets/FullPageScreen";

interface Props {
  // Null when the service sent none; an empty text stays empty.
  message: string | null;
  onRetry(): void;
}

export default function MaintenanceScreen({ message, onRetry }: Props) {
  return (
    <FullPageScreen>
      <h2>Em manutenção</h2>
      <p className="muted">
        {message ?? "O Tavix está passando por manutenção. Tente novamente em instantes."}
      </p>
      <div className="actions actions-centered">
        <button type="button" className="primary" onClick={onRetry}>
          Tentar novamente
        </button>
      </div>
    </FullPageScreen>
  );
}
