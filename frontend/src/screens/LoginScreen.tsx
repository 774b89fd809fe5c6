import { accountLogin } from "../bridge";
import type { BootstrapConfig } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import FullPageScreen from "../widgets/FullPageScreen";
import ServiceLinks from "../widgets/ServiceLinks";
import { useBusyCall } from "../widgets/useBusyCall";
import { introText } from "./introText";

interface Props {
  config: BootstrapConfig | null;
  onSignedIn(): void;
  // A failure carried over from before this screen (a sign-out that failed).
  initialError?: string | null;
}

export default function LoginScreen({ config, onSignedIn, initialError = null }: Props) {
  const { isBusy, error, run } = useBusyCall(initialError);

  const signIn = () =>
    run(async () => {
      await accountLogin();
      onSignedIn();
    });

  return (
    <FullPageScreen>
      <p className="muted">{introText}</p>
      <div className="actions actions-centered">
        <button type="button" className="primary" disabled={isBusy} onClick={signIn}>
          {isBusy ? "Aguardando login no navegador…" : "Entrar com Spotify"}
        </button>
      </div>
      <p className="muted">
        O Tavix é gratuito atualmente, mas pode passar a ser pago no futuro, conforme os Termos de Uso.
      </p>
      <ServiceLinks config={config} />
      <ErrorBanner error={error} />
    </FullPageScreen>
  );
}
