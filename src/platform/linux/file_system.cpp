/*
 * Wraps the Linux file and folder calls, turning a failed call into a FileError that carries its
 * errno; a few queries instead fold failure into an empty or false answer. Opening goes through
 * one function that maps an OpenMode to flags and creation bits, and the handle it returns then
 * passes to the read, write, lock and flush functions. Folder keeps a directory stream open and
 * resolves entry names against its descriptor, so its lookups stay with that folder even if its
 * path is renamed. Handles opened here are close-on-exec, so they do not leak into a program
 * started later.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/os_error.h"

namespace tavix::platform {

namespace {

// Call this straight after the failing call, since a later library call may overwrite errno.
FileError last_error() { return FileError{errno}; }

int fd_of(const FileHandle& file) { return static_cast<int>(file.native()); }

// A link shows up only when the mode came from a call that does not follow links; after stat the
// mode is that of the target.
EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// Device and inode together identify the file, so two hard links to it give the same identity; the
// middle part is left 0 here.
FileInfo info_from(const struct stat& status) {
  FileInfo info;
  info.kind = kind_of(status.st_mode);
  info.size = static_cast<std::uint64_t>(status.st_size);
  info.identity = FileIdentity{static_cast<std::uint64_t>(status.st_dev), 0,
                               static_cast<std::uint64_t>(status.st_ino)};
  // st_mtime holds whole seconds, so two changes within the same second give equal times.
  info.modified = std::chrono::system_clock::from_time_t(status.st_mtime);
  info.link_count = static_cast<std::uint64_t>(status.st_nlink);
  // The effective user is looked up on the first call and kept for the life of the process.
  static const uid_t user = ::geteuid();
  info.owned_by_user = status.st_uid == user;
  return info;
}

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kReadNoWait:
      // O_NONBLOCK lets the open of a named pipe return at once; without it a read-only open waits
      // until a writer appears.
      return O_RDONLY | O_NONBLOCK;
    case OpenMode::kWrite:
      // The old content is gone as soon as the open succeeds, before anything is written.
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kCreateNew:
    case OpenMode::kCreateNewPrivate:
      // O_EXCL makes the creation fail with EEXIST when the name is taken, even by a link whose
      // target is missing.
      return O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::kCreateNewReadWrite:
      return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenMode::kReadWriteCreate:
      return O_RDWR | O_CREAT;
    case OpenMode::kWriteExisting:
      // Neither creates nor truncates: bytes beyond those overwritten stay in the file.
      return O_WRONLY;
  }
  return O_RDONLY;
}

// Files another program may share are created 0666 less the umask; ours 0644.
mode_t creation_mode(OpenMode mode) {
  // The kernel takes the umask off whichever value is returned and ignores it when nothing is
  // created. With umask 002, 0666 becomes 0664, while 0644 and 0600 stay as they are.
  if (mode == OpenMode::kWrite) return 0666;
  return mode == OpenMode::kCreateNewPrivate ? 0600 : 0644;
}

// Kernel file systems by their statfs magic; devtmpfs reports tmpfs's, so it is told by name.
constexpr std::array<unsigned long, 18> kVirtualMagics = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,  SECURITYFS_MAGIC,   PSTOREFS_MAGIC,     BPF_FS_MAGIC,
    HUGETLBFS_MAGIC,  BINFMTFS_MAGIC, EFIVARFS_MAGIC,     SELINUX_MAGIC,      NSFS_MAGIC,
    0x62656570UL,  // configfs
    0x65735543UL,  // fusectl
    0x19800202UL,  // mqueue
};

// Compared with the type from the mount table, and only once the magic has turned out to be that
// of tmpfs.
constexpr std::array<std::string_view, 3> kVirtualTypeNames = {"devtmpfs", "proc", "sysfs"};

// The file-system type that /proc/self/mountinfo gives for a device, or "" when unknown.
std::string mount_type_of(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  // The third field of a mountinfo line is "major:minor", so a device with major 0 and minor 5 is
  // looked up as "0:5". If the file cannot be opened, the loop does not run and the answer is "".
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string mount_id, parent_id, numbers;
    fields >> mount_id >> parent_id >> numbers;
    if (numbers != wanted) continue;
    // A varying number of optional fields comes before " - ", so the type is found by this
    // separator and not by its position. From "25 30 0:5 / /dev rw shared:2 - devtmpfs udev rw"
    // the tail begins at "devtmpfs", which is returned.
    const auto separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream tail(line.substr(separator + 3));
    std::string type;
    tail >> type;
    return type;
  }
  return "";
}

DIR* dir_of(void* native) { return static_cast<DIR*>(native); }

}  // namespace

std::string FileError::text() const { return os_error_text(code); }
bool FileError::already_exists() const { return code == EEXIST; }
bool FileError::not_found() const { return code == ENOENT; }
bool FileError::out_of_space() const { return is_out_of_space(code); }
bool FileError::read_only() const { return is_read_only_file_system(code); }
bool FileError::access_denied() const { return is_access_denied(code); }
FileError is_a_folder_error() { return FileError{EISDIR}; }

FileStatus FileHandle::close() noexcept {
  if (native_ == kNone) return file_done();
  // The handle is emptied before the result is known, because Linux frees the descriptor even when
  // close reports an error. A second close on the same number could hit a file opened in the
  // meantime; here it finds kNone and succeeds.
  if (::close(static_cast<int>(std::exchange(native_, kNone))) != 0) return last_error();
  return file_done();
}

// The creation bits are passed for each mode, but open uses them only when the file is actually
// created.
FileResult<FileHandle> open_file_checked(const std::filesystem::path& path, OpenMode mode) {
  const int fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, creation_mode(mode));
  if (fd < 0) return last_error();
  return FileHandle(fd);
}

// Same open, with the FileError turned into the general error type of Result.
Result<FileHandle> open_file(const std::filesystem::path& path, OpenMode mode) {
  auto file = open_file_checked(path, mode);
  if (!file) return file.take_error();
  return std::move(*file);
}

// flock locks the open file, which every descriptor of it shares, and another opener's access
// is never refused for ours.
FileResult<FileHandle> open_lock_holder(const FileHandle& file) {
  // The duplicate refers to the same open file, so a lock taken through either descriptor belongs
  // to both. Unless it is unlocked explicitly, it lasts until the last of them is closed.
  const int fd = ::fcntl(fd_of(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return last_error();
  return FileHandle(fd);
}

// May return fewer bytes than the buffer holds. For a non-empty buffer, 0 means the end of the
// file; a signal that interrupts the read before it gets data only causes a retry.
FileResult<std::size_t> read_some(const FileHandle& file, std::span<std::byte> buffer) {
  while (true) {
    const ssize_t count = ::read(fd_of(file), buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return last_error();
  }
}

// Leaves the file position alone, so it can be mixed with read_some on the same handle without
// moving where that continues.
FileResult<std::size_t> read_at(const FileHandle& file, std::span<std::byte> buffer,
                                std::uint64_t offset) {
  while (true) {
    const ssize_t count =
        ::pread(fd_of(file), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return last_error();
  }
}

// One write may take only part of the bytes, so the rest is offered again: if 6 of 10 are taken,
// the next round sends the last 4. On failure, the bytes already taken stay written, and the
// caller is not told how many.
FileStatus write_all(const FileHandle& file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_of(file), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return file_done();
}

FileStatus write_at(const FileHandle& file, std::span<const std::byte> bytes,
                    std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written =
        ::pwrite(fd_of(file), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    // Offset and remaining bytes must advance together. Writing 100 bytes at 4096 when 60 are
    // taken leaves 40 to go at 4156.
    offset += static_cast<std::uint64_t>(written);
  }
  return file_done();
}

// `from` is an lseek origin such as SEEK_SET. The result counts from the start of the file, so an
// offset of 0 from SEEK_CUR reports the current position.
FileResult<std::uint64_t> seek(const FileHandle& file, std::int64_t offset, int from) {
  const off_t position = ::lseek(fd_of(file), static_cast<off_t>(offset), from);
  if (position < 0) return last_error();
  return static_cast<std::uint64_t>(position);
}

FileResult<FileInfo> info_of(const FileHandle& file) {
  struct stat status {};
  if (::fstat(fd_of(file), &status) != 0) return last_error();
  return info_from(status);
}

// With follow_links a link whose target is missing fails with ENOENT; without it the link itself
// is described.
FileResult<FileInfo> info_at(const std::filesystem::path& path, bool follow_links) {
  struct stat status {};
  const int outcome = follow_links ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
  if (outcome != 0) return last_error();
  return info_from(status);
}

// Links are followed, so the kind is the target's. Failures of all sorts give nullopt, not just a
// missing name.
std::optional<EntryKind> kind_at(const std::filesystem::path& path) {
  auto info = info_at(path, true);
  if (!info) return std::nullopt;
  return info->kind;
}

// Looks at the name itself, so a link with a missing target still counts as existing.
bool name_exists(const std::filesystem::path& path) {
  return static_cast<bool>(info_at(path, false));
}

FileResult<Folder> Folder::open(const std::filesystem::path& path) {
  // An empty path stands for the current folder; opendir would refuse an empty string.
  DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr) return last_error();
  return Folder(path, dir);
}

// The source is left with a null stream, so its destructor has nothing to close.
Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), native_(std::exchange(other.native_, nullptr)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  // Without this check, self-assignment would close the stream that is about to be kept.
  if (this != &other) {
    if (native_ != nullptr) ::closedir(dir_of(native_));
    path_ = std::move(other.path_);
    native_ = std::exchange(other.native_, nullptr);
  }
  return *this;
}

Folder::~Folder() {
  if (native_ != nullptr) ::closedir(dir_of(native_));
}

FileResult<FileInfo> Folder::info() const {
  struct stat status {};
  if (::fstat(::dirfd(dir_of(native_)), &status) != 0) return last_error();
  return info_from(status);
}

FileStatus Folder::list(const Visitor& visit) const {
  DIR* dir = dir_of(native_);
  const int dir_fd = ::dirfd(dir);
  // readdir returns null both at the end and on failure; only errno tells them apart, so it has to
  // be 0 before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // The view points into the directory entry, so a visitor that needs the name later must copy
    // it.
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = EntryKind::kOther;
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::kFile;
        break;
      case DT_DIR:
        kind = EntryKind::kFolder;
        break;
      case DT_LNK:
        kind = EntryKind::kLink;
        break;
      // Some file systems do not record the type in the directory, so the entry itself is asked.
      // If that fails, for example because the entry has just been removed, it is still visited,
      // as kOther.
      case DT_UNKNOWN: {
        struct stat status {};
        if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
          kind = kind_of(status.st_mode);
        }
        break;
      }
      default:
        break;
    }
    visit(name, kind);
    // The visitor or fstatat may have set errno, which would make a normal end look like a
    // failure.
    errno = 0;
  }
  if (errno != 0) return last_error();
  return file_done();
}

FileResult<FileInfo> Folder::entry_info(std::string_view name, bool follow_links) const {
  // The copy supplies the terminating NUL that the system call needs and a string_view does not
  // promise.
  const std::string entry(name);
  struct stat status {};
  if (::fstatat(::dirfd(dir_of(native_)), entry.c_str(), &status,
                follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return last_error();
  }
  return info_from(status);
}

FileResult<FileHandle> Folder::open_entry_no_follow(std::string_view name) const {
  const std::string entry(name);
  // A link as the last part of the name fails with ELOOP instead of being opened, and a named pipe
  // without a writer does not hold up the open.
  const int fd = ::openat(::dirfd(dir_of(native_)), entry.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return last_error();
  return FileHandle(fd);
}

FileStatus Folder::remove_entry(std::string_view name) const {
  const std::string entry(name);
  // With flags 0, unlinkat removes files and links but refuses a folder.
  if (::unlinkat(::dirfd(dir_of(native_)), entry.c_str(), 0) != 0) return last_error();
  return file_done();
}

std::optional<std::filesystem::path> Folder::real_path() const {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(::dirfd(dir_of(native_)));
  const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
  // readlink adds no NUL and cuts a long target silently, so a result that fills the buffer counts
  // as cut off and is dropped. A target that does not start with '/' is not a path and is dropped
  // too.
  if (length > 0 && target[0] == '/' && static_cast<std::size_t>(length) < sizeof(target)) {
    return std::filesystem::path(std::string(target, static_cast<std::size_t>(length)));
  }
  return std::nullopt;
}

// Failed queries answer false, so a folder that cannot be examined is treated as an ordinary one.
bool Folder::is_kernel_file_system() const {
  const int dir_fd = ::dirfd(dir_of(native_));
  struct statfs info {};
  if (::fstatfs(dir_fd, &info) != 0) return false;
  const auto magic = static_cast<unsigned long>(info.f_type);
  if (std::find(kVirtualMagics.begin(), kVirtualMagics.end(), magic) != kVirtualMagics.end()) {
    return true;
  }
  // Ordinary tmpfs and devtmpfs share this magic, so only this case pays for reading the mount
  // table.
  if (magic != TMPFS_MAGIC) return false;
  struct stat status {};
  if (::fstat(dir_fd, &status) != 0) return false;
  const std::string type = mount_type_of(status.st_dev);
  return std::find(kVirtualTypeNames.begin(), kVirtualTypeNames.end(), type) !=
         kVirtualTypeNames.end();
}

FileStatus replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename swaps the target in one step: others see the old file or the new one, never a gap. Both
  // paths must be on the same mounted file system, otherwise it fails with EXDEV.
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return file_done();
}

FileStatus rename_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  // An existing target fails with EEXIST, decided by the kernel in the same step as the rename, so
  // no separate check can go stale.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return file_done();
  }
  // File systems without RENAME_NOREPLACE get link and unlink, which cannot replace either.
  if (errno != EINVAL && errno != ENOSYS) return last_error();
  // link fails with EEXIST if the target exists. The old name goes only after the new one is in
  // place, so the file always has a name.
  if (::link(from.c_str(), to.c_str()) != 0) return last_error();
  ::unlink(from.c_str());
  return file_done();
}

FileStatus remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return last_error();
  return file_done();
}

FileStatus make_folder(const std::filesystem::path& path) {
  // The umask is taken off 0777. Parents are not created, and a folder that already exists gives
  // EEXIST.
  if (::mkdir(path.c_str(), 0777) != 0) return last_error();
  return file_done();
}

// Covers the file's content and metadata, not the entry naming it; for that, the containing folder
// is flushed with flush_folder.
FileStatus flush(const FileHandle& file) {
  if (::fsync(fd_of(file)) != 0) return last_error();
  return file_done();
}

FileStatus flush_file(const std::filesystem::path& path) {
  // On Linux a descriptor open for reading flushes the file's data as well.
  auto file = open_file_checked(path, OpenMode::kRead);
  if (!file) return file.error();
  return flush(*file);
}

namespace {

FileResult<FileHandle> open_folder_handle(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder.empty() ? "." : folder;
  // O_DIRECTORY makes a path to something other than a folder fail with ENOTDIR.
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  return FileHandle(fd);
}

}  // namespace

// Makes creations, renames and removals in the folder durable, which flushing the files themselves
// does not ensure.
FileStatus flush_folder(const std::filesystem::path& folder) {
  auto handle = open_folder_handle(folder);
  if (!handle) return handle.error();
  return flush(*handle);
}

// Writes out the whole file system that holds the path, which must name a folder. Success is
// always true; failure comes back as the error.
FileResult<bool> flush_file_system(const std::filesystem::path& path) {
  auto handle = open_folder_handle(path);
  if (!handle) return handle.error();
  if (::syncfs(fd_of(*handle)) != 0) return last_error();
  return true;
}

// The length is counted in bytes, not characters. NAME_MAX remains the limit when the file system
// gives no answer.
NameLength name_length_in(const std::filesystem::path& folder, std::string_view name) {
  NameLength length{name.size(), NAME_MAX};
  std::filesystem::path asked = folder.empty() ? std::filesystem::path(".") : folder;
  while (true) {
    errno = 0;
    const long limit = ::pathconf(asked.c_str(), _PC_NAME_MAX);
    if (limit > 0) {
      length.limit = static_cast<std::size_t>(limit);
      break;
    }
    // A folder that does not exist yet is judged by its nearest existing ancestor: if only /data
    // exists, /data/a/b is asked first, then /data/a, then /data. Other errors, or running out of
    // parents, end the climb with the default limit.
    if (errno != ENOENT || !asked.has_relative_path() || asked.parent_path() == asked) break;
    asked = asked.parent_path();
  }
  return length;
}

FileStatus make_executable(const FileHandle& file) {
  // fchmod ignores the umask, so the mode becomes exactly 0755.
  if (::fchmod(fd_of(file), 0755) != 0) return last_error();
  return file_done();
}

// Gives false only when not waiting and the lock is held through another open of the file. With
// `wait` it blocks until the lock is free, resuming after signals.
FileResult<bool> lock_exclusively(const FileHandle& file, bool wait) {
  const int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
  while (::flock(fd_of(file), operation) != 0) {
    if (errno == EINTR) continue;
    if (!wait && errno == EWOULDBLOCK) return false;
    return last_error();
  }
  return true;
}

FileResult<std::filesystem::path> make_private_folder(const std::filesystem::path& parent,
                                                      std::string_view prefix) {
  // mkdtemp needs the six X at the very end and overwrites them in place, so `pattern` holds the
  // real name afterwards: prefix "up-" may become "up-a1B2c3". The folder is created with mode
  // 0700.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) return last_error();
  return std::filesystem::path(std::move(pattern));
}

}  // namespace tavix::platform
