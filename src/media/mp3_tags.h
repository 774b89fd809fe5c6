#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix::media {

// Writes an ID3v2.4 tag into the MP3 file: the title always (even when empty), the artist
// when it is not blank (untrimmed). Other tags of the file stay as they are.
Status write_mp3_tags(const std::filesystem::path& path, const std::optional<std::string>& artist,
                      const std::string& title);

}  // namespace tavix::media
