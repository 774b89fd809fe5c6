#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "platform/file_system.h"

namespace tavix::media {

// Decodes `source` on one thread while LAME encodes on the calling one, writing the MP3 stream
// to `out` (an empty file open for writing) and LAME's tag frame over its first
// frame. Memory stays small whatever the length. Returns the bitrate LAME used.
Result<std::uint32_t> transcode_to_mp3(const std::filesystem::path& source,
                                       std::uint32_t bitrate_kbps, const platform::FileHandle& out);

}  // namespace tavix::media
