#include "media/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "media/track_file_name.h"
#include "platform/os_error.h"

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

}  // namespace

Result<PartFile> create_part_file(const std::filesystem::path& folder,
                                  const std::string& file_name) {
  for (std::uint32_t n = 1;; ++n) {
    auto final_path = numbered_path(folder, file_name, n);
    if (is_name_taken(final_path) && n != UINT32_MAX) continue;
    auto part_path = part_path_for(final_path);
    const int fd =
        ::open(part_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      return PartFile{
          folder, file_name, n, std::move(final_path), std::move(part_path), FileDescriptor(fd)};
    }
    if (errno != EEXIST || n == UINT32_MAX) return make_error(platform::os_error_text(errno));
  }
}

Result<std::filesystem::path> move_part_into_place(PartFile& part) {
  if (const int error = part.file.close(); error != 0 && error != EBADF) {
    return make_error(platform::os_error_text(error));
  }
  for (std::uint32_t n = part.number;; ++n) {
    auto target = numbered_path(part.folder, part.file_name, n);
    const int error = rename_no_replace(part.part_path, target);
    if (error == 0) return target;
    if (error != EEXIST || n == UINT32_MAX) return make_error(platform::os_error_text(error));
  }
}

void discard_part_file(PartFile& part) {
  part.file.close();
  ::unlink(part.part_path.c_str());
}

}  // namespace tavix::media
