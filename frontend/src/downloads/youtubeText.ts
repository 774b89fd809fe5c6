import type { YoutubeDownloadPhase, YoutubeQualityInfo } from "./records";

const phaseTexts: Record<YoutubeDownloadPhase, string> = {
  resolving_info: "Buscando informações do vídeo…",
  downloading: "Baixando áudio…",
  converting: "Convertendo para MP3…",
  done: "Concluído.",
};

export function phaseText(phase: YoutubeDownloadPhase): string {
  return phaseTexts[phase] ?? "";
}

export function codecLabel(codec: string | null): string {
  if (codec === null || codec === "") return "desconhecido";
  if (codec.startsWith("mp4a")) return "AAC";
  return codec;
}

// The analysis banner's sentence for a quality reply.
export function qualitySentence(quality: YoutubeQualityInfo): string {
  const rate = quality.source_bitrate_kbps;
  const source = rate !== null && rate !== 0 ? ` ~${rate}kbps` : " (bitrate não informado pelo YouTube)";
  return (
    `Áudio original: ${codecLabel(quality.source_codec)}${source}. ` +
    `Será gravado em MP3 ${quality.planned_mp3_bitrate_kbps}kbps — bitrate escolhido para não ` +
    "desperdiçar espaço acima da qualidade real da fonte."
  );
}
