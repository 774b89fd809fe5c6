"""Prints an MP3 file's ID3v2 tag as JSON: the texts as mutagen (an independent reader) reads
them, and the frame ids and sizes as they lie in the file (mutagen hides empty text frames)."""
import json
import sys

from mutagen.id3 import ID3


def raw_frames(data):
    if data[:3] != b"ID3":
        return []
    size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
    frames, at = [], 10
    while at + 10 <= 10 + size and data[at:at + 4].strip(b"\0"):
        b = data[at + 4:at + 8]
        length = (b[0] << 21) | (b[1] << 14) | (b[2] << 7) | b[3]
        frames.append([data[at:at + 4].decode(), length])
        at += 10 + length
    return frames


tag = ID3(sys.argv[1], translate=False)
texts = {key: [str(t) for t in tag[key].text] for key in ("TIT2", "TPE1") if key in tag}
with open(sys.argv[1], "rb") as f:
    raw = raw_frames(f.read())
print(json.dumps({"version": list(tag.version), "frames": texts, "raw": raw}))
