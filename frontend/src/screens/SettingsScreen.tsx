import { useEffect, useState } from "react";
import {
  accountLogout,
  errorText,
  getConfig,
  pickDownloadFolder,
  pickMusicFolder,
  pickSeratoFolder,
  saveConfig,
} from "../bridge";
import type { AppConfig } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import FolderField from "../widgets/FolderField";
import RoutedScreen from "../widgets/RoutedScreen";

type FolderKey = "music_library_path" | "serato_library_path" | "download_destination_path";

interface Props {
  // Called after every sign-out, with the failure text when it failed.
  onSignedOut(failure: string | null): void;
  // A failure carried over the rerun that the last sign-out asked for.
  initialError?: string | null;
}

export default function SettingsScreen({ onSignedOut, initialError = null }: Props) {
  const [config, setConfig] = useState<AppConfig | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(initialError);
  const [shown, setShown] = useState<Record<FolderKey, string | null>>({
    music_library_path: null,
    serato_library_path: null,
    download_destination_path: null,
  });
  const [isSigningOut, setSigningOut] = useState(false);

  useEffect(() => {
    getConfig().then(
      (loaded) => {
        setConfig(loaded);
        setShown({
          music_library_path: loaded.music_library_path,
          serato_library_path: loaded.serato_library_path,
          download_destination_path: loaded.download_destination_path,
        });
      },
      (failure) => setLoadError(errorText(failure)),
    );
  }, []);

  const choose = async (key: FolderKey, pick: () => Promise<string | null>) => {
    if (config === null) return;
    setError(null);
    try {
      const path = await pick();
      if (path === null) return;
      const next = { ...config, [key]: path };
      setConfig(next);
      setShown((current) => ({ ...current, [key]: path }));
      await saveConfig(next);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const signOut = async () => {
    setError(null);
    setSigningOut(true);
    let failure: string | null = null;
    try {
      await accountLogout();
    } catch (reason) {
      failure = errorText(reason);
    }
    setSigningOut(false);
    onSignedOut(failure);
  };

  if (config === null) {
    return (
      <RoutedScreen title="Configurações">
        {loadError === null ? <p className="muted">Carregando…</p> : <ErrorBanner error={loadError} />}
      </RoutedScreen>
    );
  }

  return (
    <RoutedScreen title="Configurações">
      <section className="form-section">
        <h3>Pastas</h3>
        <FolderField
          label="Pasta das músicas"
          path={shown.music_library_path}
          onChoose={() => choose("music_library_path", pickMusicFolder)}
        />
        <FolderField
          label="Pasta do Serato (_Serato_)"
          path={shown.serato_library_path}
          onChoose={() => choose("serato_library_path", pickSeratoFolder)}
        />
        <FolderField
          label="Pasta de destino dos downloads"
          path={shown.download_destination_path}
          onChoose={() => choose("download_destination_path", pickDownloadFolder)}
        />
      </section>
      <section className="form-section">
        <h3>Conta</h3>
        <p className="muted">
          Você está conectado com sua conta Spotify. Ao sair, sua sessão é encerrada e você volta para a tela de
          login — vai precisar entrar de novo para usar o Tavix.
        </p>
        <div className="path-row">
          <span className="path-value">Conectado ✓</span>
          <button type="button" disabled={isSigningOut} onClick={signOut}>
            {isSigningOut ? "Saindo…" : "Sair da conta"}
          </button>
        </div>
      </section>
      <ErrorBanner error={error} />
    </RoutedScreen>
  );
}
