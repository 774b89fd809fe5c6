// Small tagged audio files that the native scan reads and a browser plays: WAVE files with
// a RIFF INFO list, 3 seconds of 8 kHz 8-bit silence each.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";

function chunk(id, body) {
  const padded = body.length % 2 === 1 ? Buffer.concat([body, Buffer.alloc(1)]) : body;
  const header = Buffer.alloc(8);
  header.write(id, 0, "latin1");
  header.writeUInt32LE(body.length, 4);
  return Buffer.concat([header, padded]);
}

function infoText(id, text) {
  return chunk(id, Buffer.concat([Buffer.from(text, "utf8"), Buffer.alloc(1)]));
}

export function writeTaggedWav(path, { artist, title }) {
  const format = Buffer.alloc(16);
  format.writeUInt16LE(1, 0); // PCM
  format.writeUInt16LE(1, 2); // mono
  format.writeUInt32LE(8000, 4);
  format.writeUInt32LE(8000, 8);
  format.writeUInt16LE(1, 12);
  format.writeUInt16LE(8, 14);
  const samples = Buffer.alloc(24000, 0x80);
  const info = chunk("LIST", Buffer.concat([Buffer.from("INFO"), infoText("IART", artist), infoText("INAM", title)]));
  const body = Buffer.concat([Buffer.from("WAVE"), chunk("fmt ", format), chunk("data", samples), info]);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, chunk("RIFF", body));
}
