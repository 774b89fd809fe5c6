#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tavix {

// A random text of kRandomNameSuffixLength letters and digits, to make a temporary file's name
// unique.
inline constexpr std::size_t kRandomNameSuffixLength = 12;
std::string random_name_suffix();

// Creates a new, empty file at `path` that no other writer has (O_EXCL); the error is the
// system's text.
Result<platform::FileHandle> create_exclusive(const std::filesystem::path& path);

// Flushes everything written on the file system that holds `path` (syncfs); false when the
// system cannot, and each file must be flushed instead.
Result<bool> flush_file_system(const std::filesystem::path& path);

// Flushes the folder's own entries (fsync of the folder), so a rename into it survives a power
// cut; the error is the system's text.
Status flush_folder(const std::filesystem::path& folder);

// Flushes the file's data (fsync); the error is the system's text.
Status flush_file(const std::filesystem::path& path);

// Removes the entries of `folder` whose name `is_ours` accepts and that were last modified at
// least `min_age` ago: temporary files that a killed write left behind. Never fails.
void remove_stale_files(const std::filesystem::path& folder,
                        const std::function<bool(std::string_view)>& is_ours,
                        std::chrono::seconds min_age = std::chrono::seconds(60));

// The whole regular file as UTF-8 text, at most `max_bytes` long. A FIFO, device or folder
// is refused without being read from (it is opened non-blocking). Errors: the system's text,
// "'{path}' is not a regular file", "'{path}' is larger than {max_bytes} bytes", or
// "stream did not contain valid UTF-8".
Result<std::string> read_bounded_text_file(const std::filesystem::path& path,
                                           std::size_t max_bytes);

}  // namespace tavix
