#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix::media {

// A tagged MP3 file in its destination folder.
struct ConvertedMp3 {
  std::filesystem::path path;
  std::uint32_t bitrate_kbps = 0;  // the bitrate LAME used
};

// Re-encodes a downloaded file at the planned bitrate into a tagged MP3 under a free name in
// `destination_folder` ("{artist} - {title}.mp3"). The source is left untouched. Blocking.
Result<ConvertedMp3> convert_download_to_mp3(const std::filesystem::path& source,
                                             const std::filesystem::path& destination_folder,
                                             const std::optional<std::string>& artist,
                                             const std::string& title, std::uint32_t bitrate_kbps);

// A file received from Soulseek: an MP3 (by its extension, any case) is copied byte for byte,
// anything else re-encoded at 320 kbit/s; then tagged and named as above. Blocking.
Result<std::filesystem::path> finalize_soulseek_download(
    const std::filesystem::path& source, const std::filesystem::path& destination_folder,
    const std::optional<std::string>& artist, const std::string& title);

// finalize_soulseek_download, then removes the folder that holds the source, whatever the
// outcome, but only when that folder is `work_folder` or lies inside it (compared on real
// paths): nothing outside the attempt's own work folder is ever deleted. Blocking.
Result<std::filesystem::path> finalize_soulseek_download_task(
    const std::filesystem::path& source, const std::filesystem::path& destination_folder,
    const std::optional<std::string>& artist, const std::string& title,
    const std::filesystem::path& work_folder);

}  // namespace tavix::media
