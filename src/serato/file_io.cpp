/*
 * Reads, writes and copies whole files through platform handles, and compares an open file with
 * expected bytes. The loops take a count of zero as the end of the file and advance by the count
 * returned, since a read may deliver less than was asked for. open_regular_file supplies the
 * handle and size that file_content_equals works on; comparing moves the read position, so a
 * second comparison needs a newly opened file.
 */
#include "serato/file_io.h"

#include <algorithm>
#include <array>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "platform/path_text.h"

namespace tavix::serato {

Result<platform::FileHandle> create_for_writing(const std::filesystem::path& path) {
  return platform::open_file(path, platform::OpenMode::kWrite);
}

Result<Bytes> read_file_bytes(const std::filesystem::path& path) {
  auto file = open_for_reading(path);
  if (!file) return std::move(file).take_error();
  Bytes content;
  std::array<std::uint8_t, 8192> chunk;
  while (true) {
    auto count = platform::read_some(*file, std::as_writable_bytes(std::span(chunk)));
    if (!count) return count.take_error();
    if (*count == 0) return content;
    // Only the first `*count` bytes are new; the rest of the chunk may still hold data from an
    // earlier read.
    content.insert(content.end(), chunk.begin(), chunk.begin() + *count);
  }
}

Status write_file_bytes(const std::filesystem::path& path, ByteView bytes) {
  auto file = create_for_writing(path);
  if (!file) return std::move(file).take_error();
  return platform::plain_status(platform::write_all(*file, std::as_bytes(bytes)));
}

Status copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source = open_for_reading(from);
  if (!source) return std::move(source).take_error();
  auto source_info = platform::info_of(*source);
  if (!source_info) return source_info.take_error();
  // Checked before the destination is opened, so trying to copy a folder leaves the destination
  // untouched.
  if (source_info->kind == platform::EntryKind::kFolder) {
    return make_error(platform::is_a_folder_error().text());
  }
  auto destination = create_for_writing(to);
  if (!destination) return std::move(destination).take_error();
  std::array<std::uint8_t, 8192> chunk;
  while (true) {
    auto count = platform::read_some(*source, std::as_writable_bytes(std::span(chunk)));
    // An error from here on leaves the destination with the chunks already written; removing it is
    // up to the caller.
    if (!count) return count.take_error();
    if (*count == 0) return {};
    if (auto written =
            platform::write_all(*destination, std::as_bytes(std::span(chunk).first(*count)));
        !written) {
      return written.take_error();
    }
  }
}

std::optional<OpenedFile> open_regular_file(const std::filesystem::path& path) {
  auto file = platform::open_file_checked(path, platform::OpenMode::kReadNoWait);
  if (!file) return std::nullopt;
  // Asks the open handle, not the path, so kind and size belong to the very file that will be read
  // even if the path is replaced meanwhile.
  auto info = platform::info_of(*file);
  if (!info || info->kind != platform::EntryKind::kFile) return std::nullopt;
  return OpenedFile{std::move(*file), info->size};
}

bool file_content_equals(const OpenedFile& file, ByteView expected) {
  // A different size settles the answer without reading anything.
  if (file.size != expected.size()) return false;
  std::array<std::uint8_t, 65536> chunk;
  std::size_t compared = 0;
  while (compared < expected.size()) {
    // Never asks for more than is left to compare: 70000 expected bytes take one request of up to
    // 65536 and, if that is filled, one of 4464.
    const std::size_t wanted = std::min(chunk.size(), expected.size() - compared);
    auto count =
        platform::read_some(file.file, std::as_writable_bytes(std::span(chunk).first(wanted)));
    // A read error counts as different. So does an early end, which would otherwise keep the loop
    // running forever.
    if (!count || *count == 0) return false;
    if (!std::equal(chunk.begin(), chunk.begin() + *count, expected.begin() + compared)) {
      return false;
    }
    compared += *count;
  }
  // Anything after the expected bytes means the file grew: it differs.
  std::uint8_t extra;
  auto more = platform::read_some(file.file, std::as_writable_bytes(std::span(&extra, 1)));
  // A failed read also gives false, so true means that the end of the file was really seen.
  return more && *more == 0;
}

std::optional<std::string> utf8_file_name(const std::filesystem::path& path) {
  std::string name = platform::path_to_utf8(path.filename());
  // A path ending in a slash has an empty file name and gives nothing, as does a name that is not
  // valid UTF-8.
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace tavix::serato
