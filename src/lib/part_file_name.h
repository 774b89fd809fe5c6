#pragma once

#include <string_view>

namespace tavix {

// How the name of an MP3 that a download is still writing ends: "{stem}.part.mp3".
inline constexpr std::string_view kPartFileEnding = ".part.mp3";

// Whether a file name is that of such a part file; no scan takes one for a track.
inline bool is_part_file_name(std::string_view name) {
  return name.size() > kPartFileEnding.size() && name.ends_with(kPartFileEnding);
}

}  // namespace tavix
