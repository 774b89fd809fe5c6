#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace tavix::library {

// What the tag reader found in one track file. A missing item is absent; an item that is
// there but empty is the empty text.
struct TrackTags {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  // Whole seconds; absent when the tag reader could not read the file.
  std::optional<std::uint64_t> duration_secs;

  bool operator==(const TrackTags&) const = default;
};

// A track file as the upload sees it.
struct TrackFile {
  std::uint64_t size = 0;
  TrackTags tags;
  // Which file it is on disk, so that two paths to one file (a link, a hard link) are known.
  platform::FileIdentity identity;
};

// Opens the file (links followed) and reads its primary tag: MPEG ID3v2, else APE, else
// ID3v1; WAV ID3v2, else RIFF INFO; AIFF ID3v2; Ogg its Xiph comment; MP4 its own tag; any
// other format the reader's first tag. Nothing when the path is not a regular file or cannot
// be opened, so a FIFO or a device is never read.
std::optional<TrackFile> read_track_file(const std::string& path);

}  // namespace tavix::library
