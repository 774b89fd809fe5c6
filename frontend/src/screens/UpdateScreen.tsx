import { useState } from "react";
import { errorText, openUrl } from "../bridge";
import type { VersionCheck } from "../records";
import { isSecureDownloadLink } from "../webLinks";
import ErrorBanner from "../widgets/ErrorBanner";
import FullPageScreen from "../widgets/FullPageScreen";

interface Props {
  versionCheck: VersionCheck;
  isMandatory: boolean;
  onContinue?(): void;
}

export default function UpdateScreen({ versionCheck, isMandatory, onContinue }: Props) {
  const [error, setError] = useState<string | null>(null);
  const { current_version: current, latest_version: latest, release_notes: notes } = versionCheck;
  // Only a download over https is handed to the system.
  const downloadUrl = isSecureDownloadLink(versionCheck.download_url) ? versionCheck.download_url : null;

  const download = () => {
    if (downloadUrl === null) return;
    setError(null);
    openUrl(downloadUrl).catch((failure) => setError(errorText(failure)));
  };

  return (
    <FullPageScreen>
      {isMandatory ? (
        <>
          <h2>Atualização obrigatória</h2>
          <p className="muted">
            {`A versão instalada (${current}) não é mais suportada. Atualize para a versão ${latest} para continuar usando o Tavix.`}
          </p>
        </>
      ) : (
        <>
          <h2>Nova versão disponível</h2>
          <p className="muted">{`Versão ${latest} disponível (você está na ${current}).`}</p>
        </>
      )}
      {typeof notes === "string" && notes !== "" && <p className="muted release-notes">{notes}</p>}
      <div className="actions actions-centered">
        <button type="button" className="primary" disabled={downloadUrl === null} onClick={download}>
          Baixar nova versão
        </button>
      </div>
      {!isMandatory && onContinue && (
        <p>
          <button type="button" className="link-button" onClick={onContinue}>
            Continuar usando a versão atual
          </button>
        </p>
      )}
      <ErrorBanner error={error} />
    </FullPageScreen>
  );
}
