import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, getConfig, listenSyncProgress, previewSync, runSync, saveConfig } from "../bridge";
import type { AppConfig, SyncPreview, SyncProgress, SyncRequest, SyncResult } from "../records";
import CrateChangeList from "../sync/CrateChangeList";
import SyncProgressSection from "../sync/SyncProgressSection";
import ErrorBanner from "../widgets/ErrorBanner";
import Notice from "../widgets/Notice";
import { useCommandWithEvents } from "../widgets/useCommandWithEvents";
import { useFrameState } from "../widgets/useFrameState";
import RoutedScreen from "../widgets/RoutedScreen";

type Busy = "preview" | "sync" | null;

const isSet = (path: string | null | undefined): path is string => typeof path === "string" && path !== "";

export default function SyncScreen({ onOpenSettings }: { onOpenSettings(): void }) {
  const [settings, setSettings] = useState<AppConfig | null>(null);
  const [sortOption, setSortOption] = useState(true);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  const [preview, setPreview] = useState<SyncPreview | null>(null);
  const [result, setResult] = useState<SyncResult | null>(null);
  const [progress, pushProgress, setProgress, flushProgress] = useFrameState<SyncProgress | null>(null);
  const runWithEvents = useCommandWithEvents();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    getConfig().then(
      (loaded) => {
        if (!mounted.current) return;
        setSettings(loaded);
        setSortOption(loaded.sort_alphabetically);
        void storeSortOption(loaded.sort_alphabetically);
      },
      // A failed read leaves the screen without folders and without any notice.
      () => undefined,
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  // Re-reads the settings first, so that keys other writers stored meanwhile survive.
  const storeSortOption = useCallback(async (value: boolean) => {
    try {
      const current = await getConfig();
      await saveConfig({ ...current, sort_alphabetically: value });
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
  }, []);

  const loaded = settings !== null;
  const musicFolder = settings?.music_library_path ?? null;
  const seratoFolder = settings?.serato_library_path ?? null;
  const bothSet = isSet(musicFolder) && isSet(seratoFolder);
  const foldersMissing = loaded && !bothSet;
  const canRun = bothSet && busy === null;

  const request = (): SyncRequest | null =>
    isSet(musicFolder) && isSet(seratoFolder)
      ? { music_library_path: musicFolder, serato_library_path: seratoFolder, sort_alphabetically: sortOption }
      : null;

  const changeSort = (value: boolean) => {
    setSortOption(value);
    void storeSortOption(value);
  };

  const runPreview = async () => {
    const syncRequest = request();
    if (syncRequest === null) return;
    setError(null);
    setResult(null);
    setBusy("preview");
    try {
      const reply = await previewSync(syncRequest);
      if (mounted.current) setPreview(reply);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
    if (mounted.current) setBusy(null);
  };

  const runTheSync = async () => {
    const syncRequest = request();
    if (syncRequest === null) return;
    setError(null);
    setResult(null);
    setPreview(null);
    setProgress(null);
    setBusy("sync");
    const shown = await runWithEvents({
      listen: listenSyncProgress,
      command: () => runSync(syncRequest),
      onEvent: pushProgress,
      onReply: (reply) => {
        // The last progress line shows before the result, not a frame after it.
        flushProgress();
        setResult(reply);
      },
      onError: (failure) => setError(errorText(failure)),
    });
    if (!shown) return;
    setProgress(null);
    setBusy(null);
  };

  return (
    <RoutedScreen title="Sincronizar músicas">
      <section className="form-section">
        <div className="field">
          <label>Pasta das músicas</label>
          <div className="path-row">
            <span className="path-value">{musicFolder ?? "Nenhuma pasta selecionada"}</span>
          </div>
        </div>
        <div className="field">
          <label>Pasta do Serato (_Serato_)</label>
          <div className="path-row">
            <span className="path-value">{seratoFolder ?? "Nenhuma pasta selecionada"}</span>
          </div>
        </div>
        <label className="checkbox-row">
          <input type="checkbox" checked={sortOption} onChange={(event) => changeSort(event.target.checked)} />
          Organizar playlists em ordem alfabética
        </label>
        {foldersMissing && (
          <div className="banner">
            <p>Configure a pasta de músicas e a pasta do Serato antes de sincronizar.</p>
            <button type="button" className="primary" onClick={onOpenSettings}>
              Ir para Configurações
            </button>
          </div>
        )}
      </section>

      <div className="actions">
        <button type="button" disabled={!canRun} onClick={runPreview}>
          {busy === "preview" ? "Analisando…" : "Preview"}
        </button>
        <button type="button" className="primary" disabled={!canRun} onClick={runTheSync}>
          {busy === "sync" ? "Sincronizando…" : "Sincronizar com o Serato"}
        </button>
      </div>

      <ErrorBanner error={error} />

      {busy === "sync" && progress !== null && <SyncProgressSection progress={progress} />}

      {preview !== null && result === null && (
        <div className="results-section">
          <p>
            {`${preview.total_tracks_scanned} faixas em ${preview.total_directories_scanned} pastas.`}
            {preview.root_level_track_count > 0 &&
              ` ${preview.root_level_track_count} faixa(s) na raiz da biblioteca não pertencem a nenhuma pasta e não serão sincronizadas.`}
          </p>
          <CrateChangeList changes={preview.changes} />
        </div>
      )}

      {result !== null && (
        <div className="results-section">
          <Notice tone="success" shown={result}>
            {`Sincronização concluída: ${result.created} criadas, ${result.updated} atualizadas, ${result.removed} removidas, ${result.adopted} adotadas, ${result.unchanged} sem alterações.`}
            {result.backup_dir !== null && (
              <>
                {" Backup salvo em "}
                <code>{result.backup_dir}</code>
                {"."}
              </>
            )}
          </Notice>
          {result.crate_order_updated && (
            <Notice tone="success" shown={result}>
              A ordem das playlists na barra lateral do Serato também foi atualizada.
            </Notice>
          )}
          {result.crate_order_warning !== null && (
            <Notice tone="error" shown={result}>
              {result.crate_order_warning}
            </Notice>
          )}
        </div>
      )}
    </RoutedScreen>
  );
}
