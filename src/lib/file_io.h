#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace tavix {

// The whole file as UTF-8 text. Errors: the system's text, or
// "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path);

// Replaces `path` with `content` through a temporary file beside it that is flushed to disk
// and renamed over it, so a crash never leaves an empty or half-written file. The error is
// the system's text; the temporary file is removed on failure.
Status replace_file_atomically(const std::filesystem::path& path, std::string_view content);

// Creates `dir` and its missing parents; the error is the system's text.
Status make_directories(const std::filesystem::path& dir);

// Whether `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace tavix
