#include "media/part_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "lib/part_file_name.h"
#include "media/track_file_name.h"
#include "media/write_errors.h"

namespace tavix::media {

namespace {

// Renames without replacing; file systems without RENAME_NOREPLACE get link and unlink, which
// cannot replace either. Returns 0 or the errno value.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

bool is_same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the writer's lock on a part file just created. False when a sweep removed the file
// before the lock was had: the name is free again. Where the file system has no locks, the
// file goes unlocked (and a sweep cannot lock it either, so it leaves it alone).
bool lock_new_part(int fd) {
  int locked;
  while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) return true;
  struct stat opened {};
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes one part file when it is a regular file of ours whose lock nobody holds, and it is
// still the file under that name once the lock is had.
void remove_if_stale(int dir_fd, const char* name) {
  FileDescriptor file(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.is_open()) return;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_uid != ::geteuid()) {
    return;
  }
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return;  // its writer is at work
  struct stat named {};
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !is_same_file(opened, named)) {
    return;
  }
  ::unlinkat(dir_fd, name, 0);
}

}  // namespace

void remove_stale_part_files(const std::filesystem::path& folder) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (is_part_file_name(entry->d_name)) remove_if_stale(::dirfd(dir.get()), entry->d_name);
  }
}

Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name) {
  remove_stale_part_files(folder);
  for (std::uint32_t n = 1;;) {
    auto final_path = numbered_path(folder, file_name, n);
    if (is_name_taken(final_path) && n != UINT32_MAX) {
      ++n;
      continue;
    }
    auto part_path = part_path_for(final_path);
    FileDescriptor file(
        ::open(part_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.is_open()) {
      if (!lock_new_part(file.get())) continue;  // swept away: the same name again
      FileDescriptor lock(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
      if (!lock.is_open()) {
        const int error = errno;
        ::unlink(part_path.c_str());
        return make_error(destination_error_text(error));
      }
      return PartFile{
          folder,          file_name,      n, std::move(final_path), std::move(part_path),
          std::move(file), std::move(lock)};
    }
    if (errno != EEXIST || n == UINT32_MAX) return make_error(destination_error_text(errno));
    ++n;
  }
}

Result<std::filesystem::path> move_part_into_place(PartFile& part) {
  // The lock goes with the last descriptor, once the part file has its final name or has failed.
  struct Unlock {
    PartFile& part;
    ~Unlock() { part.lock.close(); }
  } unlock{part};
  if (const int error = part.file.close(); error != 0 && error != EBADF) {
    return make_error(destination_error_text(error));
  }
  for (std::uint32_t n = part.number;; ++n) {
    auto target = numbered_path(part.folder, part.file_name, n);
    const int error = rename_no_replace(part.part_path, target);
    if (error == 0) return target;
    if (error != EEXIST || n == UINT32_MAX) return make_error(destination_error_text(error));
  }
}

void discard_part_file(PartFile& part) {
  part.file.close();
  ::unlink(part.part_path.c_str());
  part.lock.close();
}

}  // namespace tavix::media
