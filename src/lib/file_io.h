#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tavix {

// Opens an existing file for reading; the error is the system's text.
Result<platform::FileHandle> open_for_reading(const std::filesystem::path& path);

// Writes all of `bytes` at the file's position, retrying interrupted and short writes; the
// error is `error_text` of the failed write's error.
Status write_all(const platform::FileHandle& file, std::span<const std::byte> bytes,
                 std::string (*error_text)(const platform::FileError& error));

// The whole file's bytes; the error is the system's text.
Result<std::string> read_binary_file(const std::filesystem::path& path);

// Replaces `path` with `content` through a temporary file beside it that is flushed to disk
// and renamed over it, so a crash never leaves an empty or half-written file. The error is
// the system's text; the temporary file is removed on failure. An executable gets mode 0755
// exactly, whatever the umask.
enum class FileMode { kRegular, kExecutable };
Status replace_file_atomically(const std::filesystem::path& path, std::string_view content,
                               FileMode mode = FileMode::kRegular);

// Creates `dir` and its missing parents; the error is the system's text.
Status make_directories(const std::filesystem::path& dir);

}  // namespace tavix
