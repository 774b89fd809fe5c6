// The YouTube half of the Downloads screen: the link, its analysis, the download with its
// progress, and the file it produced.
import { useEffect, useRef, useState } from "react";
import { checkYoutubeQuality, downloadFromYoutube, errorText, listenYoutubeDownloadProgress } from "../bridge";
import type { DownloadJob, YoutubeDownloadProgress, YoutubeDownloadResult, YoutubeQualityInfo } from "./records";
import { phaseText, qualitySentence } from "./youtubeText";
import Notice from "../widgets/Notice";
import { useCommandWithEvents } from "../widgets/useCommandWithEvents";
import "./downloads.css";

interface Props {
  destination: string | null;
  canStart: boolean;
  busy: DownloadJob;
  setBusy(job: DownloadJob): void;
  setError(error: string | null): void;
}

export default function YoutubeSection({ destination, canStart, busy, setBusy, setError }: Props) {
  const [link, setLink] = useState("");
  const [analysing, setAnalysing] = useState(false);
  const [quality, setQuality] = useState<YoutubeQualityInfo | null>(null);
  const [analysedLink, setAnalysedLink] = useState<string | null>(null);
  const [progress, setProgress] = useState<YoutubeDownloadProgress | null>(null);
  const [result, setResult] = useState<YoutubeDownloadResult | null>(null);
  const mounted = useRef(true);
  const runWithEvents = useCommandWithEvents();

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const trimmed = link.trim();
  const analysisValid = quality !== null && analysedLink === trimmed;

  const analyse = async () => {
    if (trimmed === "") return;
    setError(null);
    setResult(null);
    setQuality(null);
    setAnalysing(true);
    try {
      const info = await checkYoutubeQuality(trimmed);
      if (!mounted.current) return;
      setQuality(info);
      setAnalysedLink(trimmed);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    }
    if (mounted.current) setAnalysing(false);
  };

  const download = async () => {
    if (destination === null || trimmed === "" || !analysisValid) return;
    setError(null);
    setResult(null);
    setProgress(null);
    setBusy("youtube");
    const shown = await runWithEvents({
      listen: listenYoutubeDownloadProgress,
      command: () => downloadFromYoutube({ url: trimmed, destination_folder: destination }),
      onEvent: setProgress,
      onReply: (reply) => {
        setResult(reply);
        setLink("");
        setQuality(null);
        setAnalysedLink(null);
      },
      onError: (failure) => setError(errorText(failure)),
    });
    if (!shown) return;
    setProgress(null);
    setBusy(null);
  };

  return (
    <>
      <div className="field">
        <label htmlFor="youtube-link">Link do YouTube</label>
        <div className="link-row">
          <input
            id="youtube-link"
            type="text"
            placeholder="https://www.youtube.com/watch?v=…"
            value={link}
            disabled={busy !== null || analysing}
            onChange={(event) => setLink(event.target.value)}
          />
          <button type="button" disabled={!canStart || trimmed === "" || analysing} onClick={analyse}>
            {analysing ? "Analisando…" : "Analisar"}
          </button>
        </div>
      </div>

      {analysisValid && quality !== null && (
        <div className="banner">
          <p>{qualitySentence(quality)}</p>
          <button type="button" className="primary" disabled={!canStart} onClick={download}>
            {busy === "youtube" ? "Baixando…" : "Baixar"}
          </button>
        </div>
      )}

      {busy === "youtube" && progress !== null && (
        <div className="progress-section">
          {progress.phase === "downloading" ? (
            <progress value={progress.current} max={Math.max(progress.total, 1)} />
          ) : (
            <progress />
          )}
          <p className="muted">{phaseText(progress.phase)}</p>
        </div>
      )}

      {result !== null && (
        <div className="results-section">
          <Notice tone="success" shown={result}>
            "{result.title}"{result.artist !== null ? ` — ${result.artist}` : ""} baixada em{" "}
            <code>{result.file_path}</code> (MP3 {result.mp3_bitrate_kbps}kbps).
          </Notice>
        </div>
      )}
    </>
  );
}
