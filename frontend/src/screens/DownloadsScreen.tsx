// "Downloads": saves MP3 files into the destination folder of the settings.
import { useEffect, useRef, useState } from "react";
import { getConfig } from "../bridge";
import SpotifySection, { type DownloadJob } from "../downloads/SpotifySection";
import YoutubeSection from "../downloads/YoutubeSection";
import type { AppConfig } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import RoutedScreen from "../widgets/RoutedScreen";

export default function DownloadsScreen({ onOpenSettings }: { onOpenSettings(): void }) {
  const [settings, setSettings] = useState<AppConfig | null>(null);
  const [busy, setBusy] = useState<DownloadJob>(null);
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    getConfig().then(
      (loaded) => {
        if (mounted.current) setSettings(loaded);
      },
      // A failed read leaves the screen without a destination and without any notice.
      () => undefined,
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const loaded = settings !== null;
  const storedPath = settings?.download_destination_path ?? null;
  const destination = storedPath !== null && storedPath !== "" ? storedPath : null;
  const canStart = loaded && destination !== null && busy === null;

  return (
    <RoutedScreen title="Baixar músicas">
      <section className="form-section">
        <div className="field">
          <label>Pasta de destino</label>
          <div className="path-row">
            <span className="path-value">{storedPath ?? "Nenhuma pasta selecionada"}</span>
          </div>
        </div>
        {loaded && destination === null ? (
          <div className="banner">
            <p>Configure a pasta de destino dos downloads antes de continuar.</p>
            <button type="button" className="primary" onClick={onOpenSettings}>
              Ir para Configurações
            </button>
          </div>
        ) : (
          <YoutubeSection
            destination={destination}
            canStart={canStart}
            busy={busy}
            setBusy={setBusy}
            setError={setError}
          />
        )}
      </section>

      <SpotifySection
        destination={destination}
        canStart={canStart}
        busy={busy}
        onBusyChange={setBusy}
        onError={setError}
      />

      <ErrorBanner error={error} />
    </RoutedScreen>
  );
}
