import { acceptTerms } from "../bridge";
import type { BootstrapConfig } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import FullPageScreen from "../widgets/FullPageScreen";
import ServiceLinks from "../widgets/ServiceLinks";
import { useBusyCall } from "../widgets/useBusyCall";

interface Props {
  config: BootstrapConfig | null;
  onAccepted(): void;
}

export default function TermsScreen({ config, onAccepted }: Props) {
  const { isBusy, error, run } = useBusyCall();

  const accept = () =>
    run(async () => {
      await acceptTerms();
      onAccepted();
    });

  return (
    <FullPageScreen>
      <h2>Termos atualizados</h2>
      <p className="muted">
        Os Termos de Uso e/ou a Política de Privacidade do Tavix foram atualizados. Você precisa aceitá-los
        novamente para continuar.
      </p>
      <ServiceLinks config={config} />
      <div className="actions actions-centered">
        <button type="button" className="primary" disabled={isBusy} onClick={accept}>
          {isBusy ? "Registrando…" : "Li e aceito"}
        </button>
      </div>
      <ErrorBanner error={error} />
    </FullPageScreen>
  );
}
