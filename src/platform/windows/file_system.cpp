/*
 * Implements the platform's file layer on the Win32 API: opening, positioned reads and writes,
 * metadata, folder listing, replacing, locking and flushing. Paths are passed on as wide strings,
 * and entry names arrive as UTF-8 and are converted before they are joined to a folder. Raw
 * handles are wrapped in an owning FileHandle once they have been checked, while a Folder keeps
 * both its path and an open handle. Failures come back as a FileError holding the Win32 code,
 * which must be read before another system call replaces it. Code that is the same for files and
 * folders goes through a handle opened for attributes alone.
 */
#include "platform/file_system.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

// Every file is shared for reading, writing and deleting, so that a replace or a delete by
// another handle succeeds while this one is open, as on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The one byte that the exclusive lock covers: far past any data, so that the lock (which
// Windows enforces on reads and writes of the bytes it covers) never gets in a writer's way.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// Not in mingw-w64's headers.
constexpr int kDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr int kDiskQuotaExceeded = 1295;     // ERROR_DISK_QUOTA_EXCEEDED

FileError last_error() { return FileError{static_cast<int>(::GetLastError())}; }

HANDLE handle_of(const FileHandle& file) { return reinterpret_cast<HANDLE>(file.native()); }

// Takes over ownership, so callers rule out INVALID_HANDLE_VALUE first and must not close the raw
// handle themselves afterwards.
FileHandle own(HANDLE handle) { return FileHandle(reinterpret_cast<FileHandle::Native>(handle)); }

std::filesystem::path entry_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / std::filesystem::path(windows::wide_from_utf8(name));
}

// For example, 116444736000000000 ticks are exactly 11644473600 s, which gives the Unix epoch
// itself.
std::chrono::system_clock::time_point time_of(FILETIME time) {
  // 100 ns ticks since 1601-01-01; the Unix epoch is 11644473600 s later.
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // The subtraction is done in whole ticks, and only its result is converted to the clock's own
  // unit, so no precision is lost on the way.
  const auto since_1601 = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>(
      static_cast<std::int64_t>(ticks));
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          since_1601 - std::chrono::seconds(11'644'473'600LL)));
}

// Reads everything from an open handle, so all fields describe the same object even if its path is
// renamed meanwhile. Whether a link or its target is described was settled by the flags the handle
// was opened with.
FileResult<FileInfo> info_of_handle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION basic{};
  if (!::GetFileInformationByHandle(handle, &basic)) return last_error();
  FileInfo info;
  // Tested before the directory attribute, because a junction or a link to a folder carries both
  // and would otherwise pass for a plain folder. What matches no branch keeps FileInfo's default
  // kind.
  if ((basic.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    info.kind = EntryKind::kLink;
  } else if ((basic.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    info.kind = EntryKind::kFolder;
  } else if (::GetFileType(handle) == FILE_TYPE_DISK) {
    info.kind = EntryKind::kFile;
  }
  info.size = (static_cast<std::uint64_t>(basic.nFileSizeHigh) << 32) | basic.nFileSizeLow;
  info.modified = time_of(basic.ftLastWriteTime);
  info.link_count = basic.nNumberOfLinks;
  // The 128-bit id where the file system has one (ReFS needs it), else the 64-bit index.
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId);
    std::memcpy(halves, &id.FileId, sizeof halves);
    // The id is an array of bytes, and on little-endian Windows its second half is the more
    // significant one. That puts the low half last, where the fallback below puts its 64-bit
    // index, with 0 as the high half.
    info.identity = FileIdentity{id.VolumeSerialNumber, halves[1], halves[0]};
  } else {
    info.identity = FileIdentity{
        basic.dwVolumeSerialNumber, 0,
        (static_cast<std::uint64_t>(basic.nFileIndexHigh) << 32) | basic.nFileIndexLow};
  }
  return info;
}

// A handle for examining what is at `path`, a folder included; a link itself when not
// `follow_links`.
HANDLE open_for_examining(const std::filesystem::path& path, bool follow_links) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Asking for no more than
  // FILE_READ_ATTRIBUTES lets this work on entries whose content may not be read.
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

struct OpenRequest {
  DWORD access;
  DWORD disposition;
  DWORD flags;
};

// The disposition decides what happens to an existing file: CREATE_ALWAYS empties it, CREATE_NEW
// fails, OPEN_ALWAYS keeps its content and OPEN_EXISTING fails when there is none. Modes that
// share a case behave the same here.
OpenRequest request_for(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadNoWait:
      return {GENERIC_READ, OPEN_EXISTING, 0};
    case OpenMode::kWrite:
      return {GENERIC_WRITE, CREATE_ALWAYS, 0};
    case OpenMode::kCreateNew:
    case OpenMode::kCreateNewPrivate:
      return {GENERIC_WRITE, CREATE_NEW, 0};
    case OpenMode::kCreateNewReadWrite:
      return {GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT};
    case OpenMode::kReadWriteCreate:
      return {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, 0};
    case OpenMode::kWriteExisting:
      return {GENERIC_WRITE, OPEN_EXISTING, 0};
  }
  // Reached only by a value outside the cases above, which is then treated as a plain read.
  return {GENERIC_READ, OPEN_EXISTING, 0};
}

// The file's position, so that a read or write at an offset can put it back.
class KeptPosition {
 public:
  explicit KeptPosition(HANDLE handle) : handle_(handle) {
    ::SetFilePointerEx(handle_, LARGE_INTEGER{}, &position_, FILE_CURRENT);
  }
  // ReadFile and WriteFile move the position of a synchronous handle even when an OVERLAPPED gives
  // the offset, so without this a later sequential read would go on from the wrong place.
  ~KeptPosition() { ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN); }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
};

// Splits the offset into its two 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// The API counts bytes in a DWORD, so one call is capped at 1 GiB. For a 3 GiB buffer the write
// loops make at least three calls, while the read functions return a short count and leave the
// rest to their caller.
DWORD chunk_size(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace

std::string FileError::text() const { return os_error_text(static_cast<unsigned long>(code)); }

// Both codes are needed: CreateFileW reports the first for CREATE_NEW, CreateDirectoryW the
// second.
bool FileError::already_exists() const {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

// The second code means that a folder on the way to the file is missing, not the file itself.
bool FileError::not_found() const {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool FileError::out_of_space() const {
  return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL || code == kDiskQuotaExceeded;
}

bool FileError::read_only() const { return code == ERROR_WRITE_PROTECT; }

bool FileError::access_denied() const { return code == ERROR_ACCESS_DENIED; }

FileError is_a_folder_error() { return FileError{kDirectoryNotSupported}; }

// The member is set to kNone before CloseHandle runs, so a second call does nothing, even after a
// failed close, and cannot hit a handle value that the system has since reused.
FileStatus FileHandle::close() noexcept {
  if (native_ == kNone) return file_done();
  if (!::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native_, kNone)))) {
    return last_error();
  }
  return file_done();
}

FileResult<FileHandle> open_file_checked(const std::filesystem::path& path, OpenMode mode) {
  const OpenRequest request = request_for(mode);
  HANDLE handle =
      ::CreateFileW(path.c_str(), request.access, kShareAll, nullptr, request.disposition,
                    FILE_ATTRIBUTE_NORMAL | request.flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Saved first, because GetFileAttributesW below overwrites the thread's last error.
    const FileError error = last_error();
    // Windows refuses a folder as a file with "access denied"; say what it is, as Linux does.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (error.code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return is_a_folder_error();
    }
    return error;
  }
  return own(handle);
}

// The same open for callers that want the general Result: the Win32 code is turned into that
// type's error.
Result<FileHandle> open_file(const std::filesystem::path& path, OpenMode mode) {
  auto file = open_file_checked(path, mode);
  if (!file) return file.take_error();
  return std::move(*file);
}

FileResult<FileHandle> open_lock_holder(const FileHandle& file) {
  // A new read-only handle, not a copy, which would keep the writer's access and so refuse
  // TagLib's open.
  HANDLE reader = ::ReOpenFile(handle_of(file), GENERIC_READ, kShareAll, 0);
  if (reader == INVALID_HANDLE_VALUE) return last_error();
  return own(reader);
}

// A count of 0 means the end for a non-empty buffer. The count may be smaller than the buffer, so
// a caller that needs it full has to loop.
FileResult<std::size_t> read_some(const FileHandle& file, std::span<std::byte> buffer) {
  DWORD count = 0;
  if (!::ReadFile(handle_of(file), buffer.data(), chunk_size(buffer.size()), &count, nullptr)) {
    // The writing side of a pipe has closed: that is the normal end of its data, not a failure.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return last_error();
  }
  return static_cast<std::size_t>(count);
}

FileResult<std::size_t> read_at(const FileHandle& file, std::span<std::byte> buffer,
                                std::uint64_t offset) {
  const KeptPosition kept(handle_of(file));
  OVERLAPPED overlapped = at_offset(offset);
  DWORD count = 0;
  if (!::ReadFile(handle_of(file), buffer.data(), chunk_size(buffer.size()), &count, &overlapped)) {
    // With an OVERLAPPED, a read that starts at or past the end fails with this code instead of
    // succeeding with a count of 0; both are reported alike.
    if (::GetLastError() == ERROR_HANDLE_EOF) return std::size_t{0};
    return last_error();
  }
  return static_cast<std::size_t>(count);
}

// Goes on from wherever the last call stopped. On an error the earlier chunks are already in the
// file, and the caller isn't told how many.
FileStatus write_all(const FileHandle& file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(handle_of(file), bytes.data(), chunk_size(bytes.size()), &written, nullptr)) {
      return last_error();
    }
    bytes = bytes.subspan(written);
  }
  return file_done();
}

FileStatus write_at(const FileHandle& file, std::span<const std::byte> bytes,
                    std::uint64_t offset) {
  const KeptPosition kept(handle_of(file));
  while (!bytes.empty()) {
    // Built anew for each chunk, since the offset moves on by what was written: after a first
    // chunk of 1 GiB at offset 0, the next starts at 1073741824.
    OVERLAPPED overlapped = at_offset(offset);
    DWORD written = 0;
    if (!::WriteFile(handle_of(file), bytes.data(), chunk_size(bytes.size()), &written,
                     &overlapped)) {
      return last_error();
    }
    bytes = bytes.subspan(written);
    offset += written;
  }
  return file_done();
}

// `from` is 0 for the start, 1 for the current position, and any other value for the end. An
// offset of -10 from the end of a 100-byte file returns 90.
FileResult<std::uint64_t> seek(const FileHandle& file, std::int64_t offset, int from) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  const DWORD method = from == 0 ? FILE_BEGIN : from == 1 ? FILE_CURRENT : FILE_END;
  if (!::SetFilePointerEx(handle_of(file), distance, &position, method)) return last_error();
  return static_cast<std::uint64_t>(position.QuadPart);
}

FileResult<FileInfo> info_of(const FileHandle& file) { return info_of_handle(handle_of(file)); }

FileResult<FileInfo> info_at(const std::filesystem::path& path, bool follow_links) {
  HANDLE handle = open_for_examining(path, follow_links);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  // Never read by name: it is here to close the handle on return, after the information has been
  // gathered.
  const FileHandle owned = own(handle);
  return info_of_handle(handle);
}

// Links are followed, so a link to a folder is a folder. Any failure gives nullopt, not only a
// missing entry: a link without a target or a refused open does too.
std::optional<EntryKind> kind_at(const std::filesystem::path& path) {
  auto info = info_at(path, true);
  if (!info) return std::nullopt;
  return info->kind;
}

// Looks at the name itself and not at a link's target, so a dangling link exists here although
// kind_at finds nothing.
bool name_exists(const std::filesystem::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// An empty path means the current folder. The handle stays in `owned` until every check has
// passed, so the early returns close it; release() then hands it to the Folder.
FileResult<Folder> Folder::open(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.empty() ? std::filesystem::path(L".") : path;
  HANDLE handle = open_for_examining(folder, true);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  FileHandle owned = own(handle);
  auto info = info_of_handle(handle);
  if (!info) return info.error();
  // Needed because opening for examination succeeds on ordinary files as well.
  if (info->kind != EntryKind::kFolder) return FileError{ERROR_DIRECTORY};
  return Folder(folder, reinterpret_cast<void*>(owned.release()));
}

// The source is left with null, which its destructor takes as nothing to close.
Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), native_(std::exchange(other.native_, nullptr)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  // Without this test, assigning a folder to itself would close the handle it goes on using.
  if (this != &other) {
    if (native_ != nullptr) ::CloseHandle(native_);
    path_ = std::move(other.path_);
    native_ = std::exchange(other.native_, nullptr);
  }
  return *this;
}

Folder::~Folder() {
  if (native_ != nullptr) ::CloseHandle(native_);
}

FileResult<FileInfo> Folder::info() const { return info_of_handle(native_); }

// Enumerates by the stored path, not by the handle. The kinds come from the search data, so no
// entry is opened, and links are reported as links rather than followed.
FileStatus Folder::list(const Visitor& visit) const {
  WIN32_FIND_DATAW found{};
  const std::filesystem::path pattern = path_ / L"*";
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has no "." or ".." entries, so nothing matches the pattern there;
    // that is an empty list, not an error.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return file_done();
    return last_error();
  }
  do {
    const std::wstring_view wide_name = found.cFileName;
    // In a do-while loop, continue jumps to the condition, so the search still advances.
    if (wide_name == L"." || wide_name == L"..") continue;
    EntryKind kind = EntryKind::kFile;
    // dwReserved0 holds the reparse tag only when the attribute is set. Reparse points with other
    // tags are not links here and are sorted by the attributes tested below.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      kind = EntryKind::kLink;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = EntryKind::kFolder;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
      kind = EntryKind::kOther;
    }
    const std::string name = windows::utf8_from_wide(wide_name);
    visit(name, kind);
  } while (::FindNextFileW(search, &found));
  // Read before FindClose can change it; the loop ends both at the last entry and on a failure,
  // and only this code tells them apart.
  const DWORD ended = ::GetLastError();
  ::FindClose(search);
  if (ended != ERROR_NO_MORE_FILES) return FileError{static_cast<int>(ended)};
  return file_done();
}

FileResult<FileInfo> Folder::entry_info(std::string_view name, bool follow_links) const {
  return info_at(entry_path(path_, name), follow_links);
}

// The flag opens a link itself instead of its target. The check is then made on the open handle,
// so what was examined is what the caller gets, even if the name is changed in between.
FileResult<FileHandle> Folder::open_entry_no_follow(std::string_view name) const {
  const std::filesystem::path path = entry_path(path_, name);
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  FileHandle file = own(handle);
  auto info = info_of_handle(handle);
  if (!info) return info.error();
  if (info->kind == EntryKind::kLink) return FileError{ERROR_CANT_RESOLVE_FILENAME};
  return file;
}

FileStatus Folder::remove_entry(std::string_view name) const {
  return remove_file(entry_path(path_, name));
}

// On success the returned length leaves out the terminator, so it is below the buffer's size;
// otherwise it is the size needed, terminator included. A path of 300 units first returns 301 for
// the 260-unit buffer, then 300 for one of 301. If the path grows again between the calls, the
// result is nullopt.
std::optional<std::filesystem::path> Folder::real_path() const {
  std::wstring name(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(native_, name.data(), static_cast<DWORD>(name.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      // "\\?\C:\..." and "\\?\UNC\server\..." in the forms the rest of the program uses.
      if (name.starts_with(L"\\\\?\\UNC\\")) return std::filesystem::path(L"\\\\" + name.substr(8));
      // Must come after the UNC test, since those names begin with the same four characters and
      // would be left as "UNC\server\...".
      if (name.starts_with(L"\\\\?\\")) return std::filesystem::path(name.substr(4));
      return std::filesystem::path(name);
    }
    name.assign(length, L'\0');
  }
  return std::nullopt;
}

bool Folder::is_kernel_file_system() const { return false; }

// Tries a plain rename first and falls back to ReplaceFileW only for the two codes that an open
// target can cause. Other errors are returned at once.
FileStatus replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return file_done();
  }
  const FileError moving = last_error();
  if (moving.code != ERROR_ACCESS_DENIED && moving.code != ERROR_SHARING_VIOLATION) return moving;
  // Never a folder: ReplaceFileW would put the file in its place.
  const DWORD target = ::GetFileAttributesW(to.c_str());
  // Without a target there is nothing in the way, so the trouble lies elsewhere and the rename's
  // own error describes it.
  if (target == INVALID_FILE_ATTRIBUTES) return moving;
  if ((target & FILE_ATTRIBUTE_DIRECTORY) != 0) return is_a_folder_error();
  // A rename cannot replace a file that another handle has open, even with delete sharing;
  // ReplaceFileW can, and the other handle keeps reading the old content.
  if (!::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr)) {
    // The rename's error is reported, not the one from the second attempt.
    return moving;
  }
  return file_done();
}

// Leaving out MOVEFILE_REPLACE_EXISTING makes an existing target an error. Without
// MOVEFILE_COPY_ALLOWED, a file can't be moved to another volume either.
FileStatus rename_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return last_error();
  return file_done();
}

FileStatus remove_file(const std::filesystem::path& path) {
  if (!::DeleteFileW(path.c_str())) return last_error();
  return file_done();
}

// Creates one level only: a missing parent is an error, and so is a folder that is already there.
FileStatus make_folder(const std::filesystem::path& path) {
  if (!::CreateDirectoryW(path.c_str(), nullptr)) return last_error();
  return file_done();
}

FileStatus flush(const FileHandle& file) {
  if (!::FlushFileBuffers(handle_of(file))) return last_error();
  return file_done();
}

FileStatus flush_file(const std::filesystem::path& path) {
  // FlushFileBuffers needs a handle that may write.
  auto file = open_file_checked(path, OpenMode::kWriteExisting);
  if (!file) return file.error();
  return flush(*file);
}

// Succeeds without doing anything; the moves above ask for MOVEFILE_WRITE_THROUGH themselves.
FileStatus flush_folder(const std::filesystem::path&) { return file_done(); }

FileResult<bool> flush_file_system(const std::filesystem::path&) { return false; }

// Lengths are in UTF-16 units, not bytes, so "é" counts as 1. In C:\Music (8 units, 9 with the
// separator) there is room for 259 - 9 = 250 units, which is below 255 and becomes the limit.
NameLength name_length_in(const std::filesystem::path& folder, std::string_view name) {
  // A path without the "\\?\" prefix holds at most MAX_PATH - 1 units, its separators included.
  constexpr std::size_t kLongestName = 255;
  constexpr std::size_t kLongestPath = MAX_PATH - 1;
  std::error_code error;
  const std::size_t folder_units = std::filesystem::absolute(folder, error).native().size() + 1;
  // The comparison keeps the unsigned subtraction from wrapping round to a huge number when the
  // folder alone uses up the path.
  const std::size_t room = folder_units < kLongestPath ? kLongestPath - folder_units : 0;
  return NameLength{windows::wide_from_utf8(name).size(), std::min(kLongestName, room)};
}

// Windows has no execute permission bit to set.
FileStatus make_executable(const FileHandle&) { return file_done(); }

// Returns false only when the caller won't wait and another handle holds the lock. The lock
// belongs to this handle, so a second handle is refused even within the same process, and closing
// the handle gives it up.
FileResult<bool> lock_exclusively(const FileHandle& file, bool wait) {
  OVERLAPPED overlapped = at_offset(static_cast<std::uint64_t>(kLockOffsetHigh) << 32);
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!::LockFileEx(handle_of(file), flags, 0, 1, 0, &overlapped)) {
    if (!wait && ::GetLastError() == ERROR_LOCK_VIOLATION) return false;
    return last_error();
  }
  return true;
}

FileResult<std::filesystem::path> make_private_folder(const std::filesystem::path& parent,
                                                      std::string_view prefix) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  // Starts as "already exists" so that the loop is entered. Afterwards only a name collision leads
  // to another attempt; any other error ends the loop and is returned.
  FileError error{ERROR_ALREADY_EXISTS};
  for (int attempt = 0; attempt < 100 && error.already_exists(); ++attempt) {
    std::string name(prefix);
    // sizeof counts the terminating zero, so 1 is taken off to choose among the 62 real
    // characters.
    for (int i = 0; i < 6; ++i) name += kLetters[device() % (sizeof kLetters - 1)];
    const std::filesystem::path folder = entry_path(parent, name);
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    error = last_error();
  }
  return error;
}

}  // namespace tavix::platform
