import FullPageScreen from "../widgets/FullPageScreen";
import ErrorBanner from "../widgets/ErrorBanner";

export default function StartupErrorScreen({ message, onRetry }: { message: string; onRetry(): void }) {
  return (
    <FullPageScreen>
      <ErrorBanner error={message} />
      <div className="actions actions-centered">
        <button type="button" className="primary" onClick={onRetry}>
          Tentar novamente
        </button>
      </div>
    </FullPageScreen>
  );
}
