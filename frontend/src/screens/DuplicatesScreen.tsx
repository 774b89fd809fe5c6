// Finds duplicate tracks in a chosen folder, plays them and moves ticked copies to the trash.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  deleteDuplicateTracks,
  errorText,
  listenDuplicatesScanProgress,
  pickDuplicatesFolder,
  scanDuplicates,
  type Unlisten,
} from "../bridge";
import { AudioPreviewPlayer, type PlayerState } from "../duplicates/AudioPreviewPlayer";
import DuplicateGroupBlock from "../duplicates/DuplicateGroupBlock";
import { progressLine, summaryText } from "../duplicates/format";
import type { DuplicateScanResult } from "../duplicates/records";
import { deletionFailureText, pruneDeleted, toggleSelection } from "../duplicates/selection";
import type { DuplicatesScanProgress } from "../records";
import ErrorBanner from "../widgets/ErrorBanner";
import { useFrameState } from "../widgets/useFrameState";
import WindowedList from "../widgets/WindowedList";
import RoutedScreen from "../widgets/RoutedScreen";

type Busy = "scanning" | "deleting" | null;

// The player lives as long as the screen and is emptied when it closes.
function usePreviewPlayer(): [AudioPreviewPlayer | null, PlayerState | null] {
  const [player, setPlayer] = useState<AudioPreviewPlayer | null>(null);
  const [state, setState] = useState<PlayerState | null>(null);
  useEffect(() => {
    const made = new AudioPreviewPlayer();
    setPlayer(made);
    setState(made.current());
    made.subscribe(setState);
    return () => made.dispose();
  }, []);
  return [player, state];
}

export default function DuplicatesScreen() {
  const [folder, setFolder] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);
  const [progress, pushProgress, setProgress] = useFrameState<DuplicatesScanProgress | null>(null);
  const [result, setResult] = useState<DuplicateScanResult | null>(null);
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const onToggle = useCallback((path: string) => setSelection((current) => toggleSelection(current, path)), []);
  const [player, playerState] = usePreviewPlayer();
  const unsubscribe = useRef<Unlisten | null>(null);

  useEffect(
    () => () => {
      void unsubscribe.current?.();
      unsubscribe.current = null;
    },
    [],
  );

  const pick = async () => {
    setError(null);
    try {
      const path = await pickDuplicatesFolder();
      if (path !== null) setFolder(path);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const scan = async () => {
    if (folder === null) return;
    setError(null);
    setResult(null);
    setSelection(new Set());
    setProgress(null);
    setBusy("scanning");
    let found: DuplicateScanResult | null = null;
    try {
      unsubscribe.current = await listenDuplicatesScanProgress(pushProgress);
      found = await scanDuplicates(folder);
    } catch (failure) {
      setError(errorText(failure));
    }
    const end = unsubscribe.current;
    unsubscribe.current = null;
    // The groups come with the progress gone and their boxes enabled, in one render: waiting
    // for the listener to end first would draw the groups twice and shift them up in between.
    setResult(found);
    setProgress(null);
    setBusy(null);
    await end?.().catch(() => undefined);
  };

  const remove = async () => {
    if (selection.size === 0 || result === null) return;
    setError(null);
    setBusy("deleting");
    try {
      const replies = await deleteDuplicateTracks([...selection]);
      setResult(pruneDeleted(result, replies));
      setSelection(new Set());
      setError(deletionFailureText(replies));
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(null);
    }
  };

  const isBusy = busy !== null;
  return (
    <RoutedScreen title="Músicas duplicadas">
      <section className="form-section">
        <div className="field">
          <label>Pasta para analisar</label>
          <div className="path-row">
            <span className="path-value" title={folder ?? undefined}>
              {folder ?? "Nenhuma pasta selecionada"}
            </span>
            <button type="button" onClick={pick} disabled={isBusy}>
              Escolher…
            </button>
          </div>
        </div>
      </section>
      <div className="actions">
        <button type="button" className="primary" onClick={scan} disabled={folder === null || isBusy}>
          {busy === "scanning" ? "Analisando…" : "Buscar duplicadas"}
        </button>
      </div>
      <ErrorBanner error={error} />
      {busy === "scanning" && (
        <div className="progress-section">
          {progress?.phase === "reading_tags" ? (
            <progress value={progress.current} max={Math.max(progress.total, 1)} />
          ) : (
            <progress />
          )}
          <p className="muted">{progressLine(progress)}</p>
        </div>
      )}
      {result !== null && (
        <div className="results-section">
          <p className="muted">{summaryText(result)}</p>
          {result.groups.length === 0 ? (
            <p className="muted">Nenhuma duplicata encontrada.</p>
          ) : (
            <>
              {player !== null && playerState !== null && (
                <WindowedList
                  items={result.groups}
                  estimatedHeight={160}
                  maxHeight={560}
                  itemKey={(group) => group.tracks[0].path}
                  renderItem={(group) => (
                    <DuplicateGroupBlock
                      group={group}
                      selection={selection}
                      isBusy={isBusy}
                      onToggle={onToggle}
                      player={player}
                      playerState={playerState}
                    />
                  )}
                />
              )}
              <div className="actions">
                <button
                  type="button"
                  className="primary"
                  onClick={remove}
                  disabled={isBusy || selection.size === 0}
                >
                  {busy === "deleting" ? "Excluindo…" : `Excluir selecionadas (${selection.size}) para a lixeira`}
                </button>
              </div>
            </>
          )}
        </div>
      )}
    </RoutedScreen>
  );
}
