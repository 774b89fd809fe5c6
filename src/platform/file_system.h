#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace tavix::platform {

// A failed file-system call: the system's own error number (errno on Linux, GetLastError on
// Windows).
struct FileError {
  int code = 0;

  // The system's words for it, as os_error_text gives them.
  std::string text() const;
  bool already_exists() const;
  bool not_found() const;
  // The disk is full or the user's quota used up.
  bool out_of_space() const;
  // The file system is read-only (a locked card, a disk mounted so).
  bool read_only() const;
  // The user may not write there.
  bool access_denied() const;
};

// The error of opening a folder as a file's content (EISDIR on Linux).
FileError is_a_folder_error();

// A value, or the FileError of the call that failed.
template <class T>
class [[nodiscard]] FileResult {
 public:
  FileResult(T value) : value_(std::move(value)) {}
  FileResult(FileError error) : error_(error) {}

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const FileError& error() const { return error_; }
  // The failure as the tree's plain Error, with the system's text.
  Error take_error() const { return make_error(error_.text()); }

 private:
  std::optional<T> value_;
  FileError error_;
};

struct Done {};
// Success, or the FileError of the call that failed.
using FileStatus = FileResult<Done>;
inline FileStatus file_done() { return Done{}; }
// The tree's plain Status for a FileStatus.
inline Status plain_status(const FileStatus& status) {
  if (!status) return status.take_error();
  return {};
}

// An open file or folder, closed when dropped. Every file is opened so that other handles may
// read, write, rename over or delete it while this one is open.
class FileHandle {
 public:
  // A file descriptor on Linux, a HANDLE on Windows; -1 when nothing is open.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  FileHandle() = default;
  explicit FileHandle(Native native) noexcept : native_(native) {}
  FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      (void)close();
      native_ = std::exchange(other.native_, kNone);
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { (void)close(); }

  bool is_open() const noexcept { return native_ != kNone; }
  Native native() const noexcept { return native_; }

  // Closes now and reports the outcome; closing nothing succeeds.
  FileStatus close() noexcept;
  // Gives the open file up without closing it.
  Native release() noexcept { return std::exchange(native_, kNone); }

 private:
  Native native_ = kNone;
};

enum class OpenMode {
  kRead,
  // Reading, and a FIFO or device there is never waited on.
  kReadNoWait,
  // Created or truncated, for writing.
  kWrite,
  // A new file that no other writer has, for writing (mode 0644 on Linux).
  kCreateNew,
  // The same, that only this user may read (mode 0600 on Linux).
  kCreateNewPrivate,
  // The same, for reading and writing; a link in its place counts as taken.
  kCreateNewReadWrite,
  // Reading and writing, created when missing.
  kReadWriteCreate,
  // An existing file, for writing without truncating it (to flush it).
  kWriteExisting,
};

Result<FileHandle> open_file(const std::filesystem::path& path, OpenMode mode);
// The same with the error number, for callers that tell errors apart.
FileResult<FileHandle> open_file_checked(const std::filesystem::path& path, OpenMode mode);

// A handle to hold the lock of an open file (lock_exclusively through it) after the handles
// that write are closed, without keeping their access: Windows refuses to open a file for
// writing with a sharing mode for readers only (as TagLib does) while any handle of it may
// write. Linux: another descriptor of the same open file; Windows: a read-only handle of its
// own, whose lock is its own.
FileResult<FileHandle> open_lock_holder(const FileHandle& file);

// Reads up to `buffer.size()` bytes; 0 only at the end. Retries interrupted reads.
FileResult<std::size_t> read_some(const FileHandle& file, std::span<std::byte> buffer);
// Reads up to `buffer.size()` bytes at `offset` without moving the file's position.
FileResult<std::size_t> read_at(const FileHandle& file, std::span<std::byte> buffer,
                                std::uint64_t offset);
// Writes all of `bytes` at the file's position, retrying interrupted and short writes.
FileStatus write_all(const FileHandle& file, std::span<const std::byte> bytes);
// Writes all of `bytes` at `offset` without moving the file's position.
FileStatus write_at(const FileHandle& file, std::span<const std::byte> bytes, std::uint64_t offset);
// Moves the position; `from` as for lseek (0 start, 1 current, 2 end). The new position.
FileResult<std::uint64_t> seek(const FileHandle& file, std::int64_t offset, int from);

// Which file an entry is on disk, whatever path leads to it. Linux: st_dev and st_ino;
// Windows: the volume serial number and the 128-bit file id.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t id_high = 0;
  std::uint64_t id_low = 0;

  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    const std::hash<std::uint64_t> hash;
    return (hash(identity.volume) * 31 + hash(identity.id_high)) * 31 + hash(identity.id_low);
  }
};

enum class EntryKind { kFile, kFolder, kLink, kOther };

struct FileInfo {
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;
  FileIdentity identity;
  std::chrono::system_clock::time_point modified;
  // Names that lead to it; 0 once it has been deleted while open.
  std::uint64_t link_count = 1;
  // Whether the current user owns it (always on Windows, where the temporary and music
  // folders are the user's own).
  bool owned_by_user = true;
};

// What an open file is.
FileResult<FileInfo> info_of(const FileHandle& file);
// What `path` is; a link is looked through when `follow_links`, else reported as kLink.
FileResult<FileInfo> info_at(const std::filesystem::path& path, bool follow_links = true);

// The kind at `path` (links followed), or nothing when nothing can be examined there.
std::optional<EntryKind> kind_at(const std::filesystem::path& path);
// Whether anything, even a broken link, has that name.
bool name_exists(const std::filesystem::path& path);

// A folder open for listing and for looking at its entries by name.
class Folder {
 public:
  static FileResult<Folder> open(const std::filesystem::path& path);

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  const std::filesystem::path& path() const { return path_; }
  FileResult<FileInfo> info() const;

  // Calls `visit` for each entry but "." and ".." with its name as the system gives it and its
  // kind (a link is kLink, not looked through).
  using Visitor = std::function<void(std::string_view name, EntryKind kind)>;
  FileStatus list(const Visitor& visit) const;

  // What the entry `name` is, its link looked through when `follow_links`.
  FileResult<FileInfo> entry_info(std::string_view name, bool follow_links) const;
  // Opens the entry `name`; a link there is refused.
  FileResult<FileHandle> open_entry_no_follow(std::string_view name) const;
  // Deletes the file `name`.
  FileStatus remove_entry(std::string_view name) const;

  // Where the open folder really is, links and ".." resolved, as the system knows it in one
  // call; nothing when it cannot tell.
  std::optional<std::filesystem::path> real_path() const;

  // Whether the folder lies on one of the kernel's own file systems (proc, sysfs, devtmpfs,
  // cgroup and the like) rather than one that holds files. Never on Windows.
  bool is_kernel_file_system() const;

 private:
  Folder(std::filesystem::path path, void* native) : path_(std::move(path)), native_(native) {}

  std::filesystem::path path_;
  // A DIR* on Linux, the folder's HANDLE on Windows.
  void* native_ = nullptr;
};

// How long a name is in a folder and how long one may be there, in the units the system counts:
// bytes on Linux, with the limit its file system tells (the nearest existing folder is asked),
// UTF-16 units on Windows, where a name takes 255 and the whole path MAX_PATH - 1.
struct NameLength {
  std::size_t length = 0;
  std::size_t limit = 0;
};
NameLength name_length_in(const std::filesystem::path& folder, std::string_view name);

// Replaces `to` with `from` in one step, even while another handle has `to` open. A folder at
// `to` is never replaced: the error is is_a_folder_error().
FileStatus replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames `from` to `to`, failing with already_exists() when `to` is there.
FileStatus rename_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to);
FileStatus remove_file(const std::filesystem::path& path);
// Creates one folder (mode 0777 less the umask on Linux).
FileStatus make_folder(const std::filesystem::path& path);

// Flushes what was written through `file` to disk; `file` must be open for writing.
FileStatus flush(const FileHandle& file);
// Flushes the file at `path` to disk.
FileStatus flush_file(const std::filesystem::path& path);
// Flushes the folder's own entries, so a rename into it survives a power cut (nothing to do
// on Windows, where the renames are written through).
FileStatus flush_folder(const std::filesystem::path& folder);
// Flushes everything written on the file system that holds `path`; false when the system
// cannot (Windows), and each file must be flushed instead.
FileResult<bool> flush_file_system(const std::filesystem::path& path);

// Gives an open file mode 0755 exactly, whatever the umask (nothing to do on Windows).
FileStatus make_executable(const FileHandle& file);

// Takes the exclusive lock on an open file; the lock ends when its last handle is closed.
// `wait`: block until it is had; else false when another holder has it.
FileResult<bool> lock_exclusively(const FileHandle& file, bool wait);

// Creates a new folder "{prefix}{6 random letters or digits}" inside `parent`, that only this
// user may enter.
FileResult<std::filesystem::path> make_private_folder(const std::filesystem::path& parent,
                                                      std::string_view prefix);

}  // namespace tavix::platform
