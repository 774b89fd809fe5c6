#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::media {

// `text` with "/", "\", ":", "*", "?", '"', "<", ">", "|" and every control character
// (NUL included) replaced by "_"; everything else stays.
std::string sanitize_file_name(std::string_view text);

// "{artist} - {title}.mp3", sanitized and trimmed; a missing or blank artist reads
// "Artista desconhecido". A name too long for a file system is cut at the end of a character,
// so that even its numbered part file "{stem} (n).part.mp3" fits in 255 bytes.
std::string build_track_file_name(const std::optional<std::string>& artist,
                                  const std::string& title);

// `folder` / `file_name` for n == 1, else `folder` / "{stem} ({n}).{extension}".
std::filesystem::path numbered_path(const std::filesystem::path& folder,
                                    const std::string& file_name, std::uint32_t n);

// Whether something (a file, a folder, a link, even a dangling one) has that name.
bool is_name_taken(const std::filesystem::path& path);

// The first numbered path, from `first` on, that nothing holds.
std::filesystem::path unique_destination_path(const std::filesystem::path& folder,
                                              const std::string& file_name,
                                              std::uint32_t first = 1);

// The part file beside a final path: its stem followed by ".part.mp3".
std::filesystem::path part_path_for(const std::filesystem::path& final_path);

// `text` without Unicode white space at either end; a copy, so `text` may be a temporary.
std::string trim_white_space(std::string_view text);

}  // namespace tavix::media
