import { describe, expect, it } from "vitest";
import { codecLabel, phaseText, qualitySentence } from "./youtubeText";

const quality = (codec: string | null, rate: number | null) => ({
  title: "T",
  artist: null,
  source_codec: codec,
  source_bitrate_kbps: rate,
  planned_mp3_bitrate_kbps: 192,
});

describe("YouTube texts", () => {
  it.each([
    ["mp4a.40.2", "AAC"],
    ["opus", "opus"],
    ["", "desconhecido"],
    [null, "desconhecido"],
  ])("labels the codec %s as %s", (codec, label) => {
    expect(codecLabel(codec)).toBe(label);
  });

  it("words the analysis with and without a source bitrate", () => {
    expect(qualitySentence(quality("mp4a.40.2", 130))).toBe(
      "Áudio original: AAC ~130kbps. Será gravado em MP3 192kbps — bitrate escolhido para não " +
        "desperdiçar espaço acima da qualidade real da fonte.",
    );
    for (const rate of [0, null]) {
      expect(qualitySentence(quality("opus", rate))).toContain(
        "Áudio original: opus (bitrate não informado pelo YouTube). Será gravado",
      );
    }
  });

  it("names each phase", () => {
    expect(phaseText("resolving_info")).toBe("Buscando informações do vídeo…");
    expect(phaseText("downloading")).toBe("Baixando áudio…");
    expect(phaseText("converting")).toBe("Convertendo para MP3…");
    expect(phaseText("done")).toBe("Concluído.");
  });
});
