"""Reads the artist and title of every .mp3 below a folder with mutagen; prints files per
second as `mutagen_files_per_second N` on its last line."""

import os
import sys
import time

from mutagen.mp3 import MP3


def walk(folder):
    for entry in os.scandir(folder):
        if entry.is_dir():
            yield from walk(entry.path)
        elif entry.name.lower().endswith(".mp3"):
            yield entry.path


def main():
    folder = sys.argv[1]
    started = time.perf_counter()
    count = 0
    tagged = 0
    for path in walk(folder):
        audio = MP3(path)
        tags = audio.tags
        if tags is not None and "TPE1" in tags and "TIT2" in tags:
            tagged += 1
        _ = audio.info.length
        count += 1
    elapsed = time.perf_counter() - started
    print(f"mutagen_files {count} tagged {tagged} seconds {elapsed:.3f}")
    print(f"mutagen_files_per_second {count / elapsed:.1f}")


if __name__ == "__main__":
    main()
