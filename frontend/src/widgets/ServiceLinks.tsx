// The service's terms and privacy links; one that is not a web address is not shown.
import type { BootstrapConfig } from "../records";
import { isWebLink } from "../webLinks";

export default function ServiceLinks({ config }: { config: BootstrapConfig | null }) {
  const termsUrl = isWebLink(config?.terms_url) ? config?.terms_url : null;
  const privacyUrl = isWebLink(config?.privacy_url) ? config?.privacy_url : null;
  if (!termsUrl && !privacyUrl) return null;
  return (
    <p className="muted">
      {termsUrl && (
        <a href={termsUrl} target="_blank" rel="noreferrer">
          Termos de uso
        </a>
      )}
      {termsUrl && privacyUrl && " · "}
      {privacyUrl && (
        <a href={privacyUrl} target="_blank" rel="noreferrer">
          Política de privacidade
        </a>
      )}
    </p>
  );
}
