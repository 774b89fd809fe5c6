#include "lib/durable_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <random>

#include "lib/file_io.h"
#include "lib/utf8.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

namespace tavix {

namespace {

Error os_error(int error_number) { return make_error(platform::os_error_text(error_number)); }

Result<FileDescriptor> open_folder(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder.empty() ? "." : folder;
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) return os_error(errno);
  return fd;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string display(const std::filesystem::path& path) {
  return to_valid_utf8(platform::path_to_utf8(path));
}

}  // namespace

std::string random_name_suffix() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += kDigits[device() % 36];
  return suffix;
}

Result<FileDescriptor> create_exclusive(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.is_open()) return os_error(errno);
  return fd;
}

Status flush_file_system(const std::filesystem::path& path) {
  auto folder = open_folder(path);
  if (!folder) return std::move(folder).take_error();
  if (::syncfs(folder->get()) != 0) return os_error(errno);
  return {};
}

Status flush_folder(const std::filesystem::path& folder) {
  auto fd = open_folder(folder);
  if (!fd) return std::move(fd).take_error();
  if (::fsync(fd->get()) != 0) return os_error(errno);
  return {};
}

Status flush_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.is_open()) return os_error(errno);
  if (::fsync(fd.get()) != 0) return os_error(errno);
  return {};
}

void remove_stale_files(const std::filesystem::path& folder,
                        const std::function<bool(std::string_view)>& is_ours,
                        std::chrono::seconds min_age) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return;
  const int dir_fd = ::dirfd(dir.get());
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!is_ours(entry->d_name)) continue;
    struct stat status {};
    if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode) || now - status.st_mtime < min_age.count()) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
}

Result<std::string> read_bounded_text_file(const std::filesystem::path& path,
                                           std::size_t max_bytes) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.is_open()) return os_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return os_error(errno);
  if (S_ISDIR(status.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(status.st_mode)) return make_error("'" + display(path) + "' is not a regular file");
  const std::string too_large =
      "'" + display(path) + "' is larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return make_error(too_large);
  std::string content;
  content.reserve(static_cast<std::size_t>(status.st_size));
  std::array<char, 65536> buffer;
  while (true) {
    auto count = read_some(file, std::as_writable_bytes(std::span(buffer)));
    if (!count) return std::move(count).take_error();
    if (*count == 0) break;
    // The file may grow while it is read.
    if (content.size() + *count > max_bytes) return make_error(too_large);
    content.append(buffer.data(), *count);
  }
  if (!is_valid_utf8(content)) return make_error("stream did not contain valid UTF-8");
  return content;
}

}  // namespace tavix
