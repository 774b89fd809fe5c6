#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/file_system.h"
#include "serato/bytes.h"

namespace tavix::serato {

// Creates a file for writing, or truncates the one that is there.
Result<platform::FileHandle> create_for_writing(const std::filesystem::path& path);

// The whole content of a file.
Result<Bytes> read_file_bytes(const std::filesystem::path& path);
// Creates or truncates the file and writes the bytes into it.
Status write_file_bytes(const std::filesystem::path& path, ByteView bytes);

// Copies a file's content over `to`, creating or truncating it. A source that is a folder
// fails before anything is created.
Status copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to);

// A regular file (links followed) open for reading, with its size when it was opened.
struct OpenedFile {
  platform::FileHandle file;
  std::uint64_t size = 0;
};

// The file at `path` when it is a regular file that opens; nothing otherwise. A FIFO there is
// never waited on.
std::optional<OpenedFile> open_regular_file(const std::filesystem::path& path);

// Whether the rest of the file is exactly `expected`, read in pieces and never past its
// length.
bool file_content_equals(const OpenedFile& file, ByteView expected);

// The path's file name as text, or nothing when it has none or it is not valid UTF-8.
std::optional<std::string> utf8_file_name(const std::filesystem::path& path);

}  // namespace tavix::serato
