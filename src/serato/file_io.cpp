#include "serato/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "platform/os_error.h"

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

std::optional<std::string> utf8_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace tavix::serato
