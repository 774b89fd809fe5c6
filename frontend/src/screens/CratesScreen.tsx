import { useEffect, useRef, useState } from "react";
import { applyCrateChanges, errorText, getConfig, listenSyncProgress, previewSync } from "../bridge";
import CrateTree from "../crates/CrateTree";
import type { CrateDraftStore } from "../crates/crateDraft";
import { applyMove, applyRename, computeCrateOperations, pendingEditCount, type PendingEdits } from "../crates/crateEdits";
import { buildCrateTreeInSlices, type CrateTreeNode } from "../crates/crateTree";
import type { AppConfig, SyncProgress, SyncRequest, SyncResult } from "../records";
import SyncProgressSection from "../sync/SyncProgressSection";
import ErrorBanner from "../widgets/ErrorBanner";
import Notice from "../widgets/Notice";
import RoutedScreen from "../widgets/RoutedScreen";
import { useCommandWithEvents } from "../widgets/useCommandWithEvents";
import { useFrameState } from "../widgets/useFrameState";

const isSet = (path: string | null | undefined): path is string => typeof path === "string" && path !== "";

const HELP_TEXT =
  'Renomeie (clique duas vezes) e arraste pastas para reorganizar — arrastar uma música para outra crate não move o arquivo, só a adiciona lá como referência (ela continua na pasta original do computador e pode aparecer em várias crates ao mesmo tempo). Nada é alterado até você clicar em "Aplicar" — "Cancelar" descarta tudo e volta como estava. Isso é aplicado em todas as crates que o Tavix gerencia, mas não no banco de dados interno do Serato (hot cues, análise) nem em crates criadas manualmente lá — o Serato pode pedir uma relocalização pontual para pastas/faixas movidas.';

const noEdits: PendingEdits = { tree: [], editedIds: [], referenceAdditions: [] };

interface Props {
  onOpenSync(): void;
  // Where the pending edits wait while another route is shown.
  drafts: CrateDraftStore;
}

export default function CratesScreen({ onOpenSync, drafts }: Props) {
  const [settings, setSettings] = useState<AppConfig | null>(null);
  const [loading, setLoading] = useState(false);
  const [applying, setApplying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [edits, setEdits] = useState<PendingEdits>(noEdits);
  const [counts, setCounts] = useState({ tracks: 0, folders: 0 });
  const [progress, pushProgress, setProgress, flushProgress] = useFrameState<SyncProgress | null>(null);
  const [result, setResult] = useState<SyncResult | null>(null);
  // Each loaded tree gets a fresh tree view, so no selection or drag state outlives its rows.
  const [generation, setGeneration] = useState(0);
  const runWithEvents = useCommandWithEvents();
  const mounted = useRef(true);

  const musicFolder = settings?.music_library_path ?? null;
  const seratoFolder = settings?.serato_library_path ?? null;
  const bothSet = isSet(musicFolder) && isSet(seratoFolder);
  const pending = pendingEditCount(edits);

  const requestOf = (config: AppConfig): SyncRequest | null =>
    isSet(config.music_library_path) && isSet(config.serato_library_path)
      ? {
          music_library_path: config.music_library_path,
          serato_library_path: config.serato_library_path,
          sort_alphabetically: config.sort_alphabetically ?? true,
        }
      : null;

  const reload = async (config: AppConfig, keepResult: boolean) => {
    const request = requestOf(config);
    if (request === null) return;
    setError(null);
    if (!keepResult) setResult(null);
    setLoading(true);
    try {
      const preview = await previewSync(request);
      if (!mounted.current) return;
      const tree = await buildCrateTreeInSlices(preview.changes, request.music_library_path);
      if (!mounted.current) return;
      setEdits({ tree, editedIds: [], referenceAdditions: [] });
      setCounts({ tracks: preview.total_tracks_scanned, folders: preview.total_directories_scanned });
      setGeneration((current) => current + 1);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
    if (mounted.current) setLoading(false);
  };

  useEffect(() => {
    mounted.current = true;
    getConfig().then(
      (loaded) => {
        if (!mounted.current) return;
        setSettings(loaded);
        const request = requestOf(loaded);
        const draft = request && drafts.restore(request.music_library_path, request.serato_library_path);
        if (draft) {
          setEdits(draft.edits);
          setCounts(draft.counts);
          setGeneration((current) => current + 1);
        } else {
          void reload(loaded, false);
        }
      },
      // A failed read leaves the heading alone, without a notice.
      () => undefined,
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const request = settings === null ? null : requestOf(settings);
    if (request === null) return;
    drafts.keep({
      musicFolder: request.music_library_path,
      seratoFolder: request.serato_library_path,
      edits,
      counts,
    });
  }, [drafts, settings, edits, counts]);

  const apply = async () => {
    if (settings === null) return;
    const request = requestOf(settings);
    if (request === null) return;
    const operations = computeCrateOperations(edits.tree, edits.editedIds, request.music_library_path);
    if (operations.length === 0 && edits.referenceAdditions.length === 0) return;
    setError(null);
    setResult(null);
    setProgress(null);
    setApplying(true);
    // The draft's apply ends once, whether or not the screen is still shown.
    const applied = drafts.beginApply();
    let applyEnded = false;
    const endApply = (succeeded: boolean) => {
      if (applyEnded) return;
      applyEnded = true;
      drafts.endApply(applied, succeeded);
    };
    const shown = await runWithEvents({
      listen: listenSyncProgress,
      command: async () => {
        try {
          const reply = await applyCrateChanges({
            ...request,
            operations,
            references: edits.referenceAdditions,
          });
          endApply(true);
          return reply;
        } catch (failure) {
          endApply(false);
          throw failure;
        }
      },
      onEvent: pushProgress,
      onReply: async (reply) => {
        // The last progress line shows before the result, not a frame after it.
        flushProgress();
        setResult(reply);
        await reload(settings, true);
      },
      onError: (failure) => setError(errorText(failure)),
    });
    // Still running only when listening failed and the apply never began.
    endApply(false);
    if (!shown) return;
    setProgress(null);
    setApplying(false);
  };

  const onRename = (id: string, name: string) => setEdits((current) => applyRename(current, id, name));
  const onMove = (dragged: CrateTreeNode[], parentId: string | null, index: number) =>
    setEdits((current) => applyMove(current, dragged, parentId, index));

  if (settings === null) return <RoutedScreen title="Crates" />;

  if (!bothSet) {
    return (
      <RoutedScreen title="Crates">
        <div className="banner">
          <p>Configure a pasta de músicas e a pasta do Serato antes de visualizar as crates.</p>
          <button type="button" className="primary" onClick={onOpenSync}>
            Ir para Sincronização
          </button>
        </div>
      </RoutedScreen>
    );
  }

  return (
    <RoutedScreen title="Crates">
      <p className="muted">{HELP_TEXT}</p>
      <div className="actions">
        <button
          type="button"
          disabled={loading || applying}
          onClick={() => {
            drafts.discard();
            void reload(settings, false);
          }}
        >
          {pending > 0 ? "Cancelar" : "Atualizar"}
        </button>
        <button type="button" className="primary" disabled={loading || applying || pending === 0} onClick={apply}>
          {applying ? "Aplicando…" : pending > 0 ? `Aplicar (${pending})` : "Aplicar"}
        </button>
      </div>
      <ErrorBanner error={error} />
      {applying && progress !== null && <SyncProgressSection progress={progress} />}
      {result !== null && (
        <Notice tone="success" shown={result}>
          {`Aplicado: ${result.created} criadas, ${result.updated} atualizadas, ${result.removed} removidas, ${result.adopted} adotadas.`}
        </Notice>
      )}
      <div className="results-section">
        {loading ? (
          <p className="muted">Carregando…</p>
        ) : (
          <>
            <p className="muted">{`${counts.tracks} faixas em ${counts.folders} pastas.`}</p>
            <CrateTree key={generation} tree={edits.tree} onRename={onRename} onMove={onMove} />
          </>
        )}
      </div>
    </RoutedScreen>
  );
}
