#include "serato/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix::serato {

Result<FileDescriptor> create_for_writing(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(platform::os_error_text(errno));
  return FileDescriptor(fd);
}

Result<Bytes> read_file_bytes(const std::filesystem::path& path) {
  auto file = open_for_reading(path);
  if (!file) return std::move(file).take_error();
  Bytes content;
  std::array<std::uint8_t, 8192> chunk;
  while (true) {
    auto count = read_some(*file, std::as_writable_bytes(std::span(chunk)));
    if (!count) return std::move(count).take_error();
    if (*count == 0) return content;
    content.insert(content.end(), chunk.begin(), chunk.begin() + *count);
  }
}

Status write_file_bytes(const std::filesystem::path& path, ByteView bytes) {
  auto file = create_for_writing(path);
  if (!file) return std::move(file).take_error();
  return write_all(*file, std::as_bytes(bytes));
}

Status copy_file_contents(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto source = open_for_reading(from);
  if (!source) return std::move(source).take_error();
  struct stat source_status {};
  if (::fstat(source->get(), &source_status) != 0) {
    return make_error(platform::os_error_text(errno));
  }
  if (S_ISDIR(source_status.st_mode)) return make_error(platform::os_error_text(EISDIR));
  auto destination = create_for_writing(to);
  if (!destination) return std::move(destination).take_error();
  std::array<std::uint8_t, 8192> chunk;
  while (true) {
    auto count = read_some(*source, std::as_writable_bytes(std::span(chunk)));
    if (!count) return std::move(count).take_error();
    if (*count == 0) return {};
    if (auto status = write_all(*destination, std::as_bytes(std::span(chunk).first(*count)));
        !status) {
      return status;
    }
  }
}

std::optional<OpenedFile> open_regular_file(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open()) return std::nullopt;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return OpenedFile{std::move(file), static_cast<std::uint64_t>(status.st_size)};
}

bool file_content_equals(const OpenedFile& file, ByteView expected) {
  if (file.size != expected.size()) return false;
  std::array<std::uint8_t, 65536> chunk;
  std::size_t compared = 0;
  while (compared < expected.size()) {
    const std::size_t wanted = std::min(chunk.size(), expected.size() - compared);
    auto count = read_some(file.file, std::as_writable_bytes(std::span(chunk).first(wanted)));
    if (!count || *count == 0) return false;
    if (!std::equal(chunk.begin(), chunk.begin() + *count, expected.begin() + compared)) {
      return false;
    }
    compared += *count;
  }
  // Anything after the expected bytes means the file grew: it differs.
  std::uint8_t extra;
  auto more = read_some(file.file, std::as_writable_bytes(std::span(&extra, 1)));
  return more && *more == 0;
}

std::optional<std::string> utf8_file_name(const std::filesystem::path& path) {
  std::string name = platform::path_to_utf8(path.filename());
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace tavix::serato
