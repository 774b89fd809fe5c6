#include "lib/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "lib/durable_files.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix {

namespace {

Error os_error(int error_number) { return make_error(platform::os_error_text(error_number)); }

// ".<name>.<suffix>.tmp": the temporary files of replace_file_atomically for `name`.
bool is_temporary_of(std::string_view entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  return entry.size() > prefix.size() + 4 && entry.starts_with(prefix) && entry.ends_with(".tmp");
}

}  // namespace

Result<FileDescriptor> open_for_reading(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) return os_error(errno);
  return file;
}

Result<std::size_t> read_some(const FileDescriptor& file, std::span<std::byte> buffer) {
  while (true) {
    const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return os_error(errno);
  }
}

Status write_all(int fd, std::span<const std::byte> bytes,
                 std::string (*error_text)(int error_number)) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return make_error(error_text(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Status write_all(const FileDescriptor& file, std::span<const std::byte> bytes) {
  return write_all(file.get(), bytes, platform::os_error_text);
}

Result<std::string> read_binary_file(const std::filesystem::path& path) {
  auto file = open_for_reading(path);
  if (!file) return std::move(file).take_error();
  std::string content;
  std::array<char, 65536> buffer;
  while (true) {
    auto count = read_some(*file, std::as_writable_bytes(std::span(buffer)));
    if (!count) return std::move(count).take_error();
    if (*count == 0) break;
    content.append(buffer.data(), *count);
  }
  return content;
}

Status make_directories(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return make_error(platform::os_error_text(error));
  return {};
}

Status replace_file_atomically(const std::filesystem::path& path, std::string_view content,
                               FileMode mode) {
  const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  const std::string name = platform::path_to_utf8(path.filename());
  remove_stale_files(dir, [&name](std::string_view entry) { return is_temporary_of(entry, name); });
  const std::filesystem::path temp =
      dir / platform::path_from_utf8("." + name + "." + random_name_suffix() + ".tmp");
  FileDescriptor fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.is_open()) return os_error(errno);
  auto fail = [&](int error_number) {
    ::unlink(temp.c_str());
    return os_error(error_number);
  };
  if (mode == FileMode::kExecutable && ::fchmod(fd.get(), 0755) != 0) return fail(errno);
  if (Status written = write_all(fd, std::as_bytes(std::span(content))); !written) {
    ::unlink(temp.c_str());
    return written;
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (const int error_number = fd.close(); error_number != 0) return fail(error_number);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  // Make the rename itself durable.
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.is_open()) ::fsync(dir_fd.get());
  return {};
}

}  // namespace tavix
