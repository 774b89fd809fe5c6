#pragma once

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/path_text.h"
#include "support/temp_dir.h"

namespace tavix::testing {

// A small tmpfs mounted at a fresh folder, standing in for a USB drive: the process moves into
// a mount namespace of its own first, so the mount is seen by nobody else and goes with the
// process. Mounting needs root (CAP_SYS_ADMIN); where it is refused, `skip_reason` says why
// and the test is skipped. Call it before the test starts a thread: threads started earlier
// keep the old namespace.
class MountedDrive {
 public:
  explicit MountedDrive(const std::string& name = "DJ USB")
      : mount_point_(dir_.path() / platform::path_from_utf8(name)) {
    std::filesystem::create_directories(mount_point_);
#ifdef _WIN32
    skip_reason_ = "Windows has no private mounts to stand in for a drive";
#else
    if (::unshare(CLONE_NEWNS) != 0) {
      skip_reason_ = refusal("a mount namespace of its own", errno);
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      skip_reason_ = refusal("private mounts", errno);
    } else if (::mount("tavix-test-drive", mount_point_.c_str(), "tmpfs", 0, "size=16m") != 0) {
      skip_reason_ = refusal("a tmpfs mount", errno);
    } else {
      mounted_ = true;
    }
#endif
  }
  ~MountedDrive() {
#ifndef _WIN32
    if (mounted_) ::umount2(mount_point_.c_str(), MNT_DETACH);
#endif
  }
  MountedDrive(const MountedDrive&) = delete;
  MountedDrive& operator=(const MountedDrive&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& skip_reason() const { return skip_reason_; }
  // The drive's root, as a file manager would mount it (the name may hold a blank).
  const std::filesystem::path& root() const { return mount_point_; }
  // A folder beside the drive, on the file system that holds the temporary folder.
  std::filesystem::path beside() const { return dir_.path(); }

 private:
  static std::string refusal(const char* what, int error) {
    return std::string("this process may not have ") + what + " (" + std::strerror(error) +
           "); run the tests as root to test a mounted drive";
  }

  TempDir dir_;
  std::filesystem::path mount_point_;
  bool mounted_ = false;
  std::string skip_reason_;
};

}  // namespace tavix::testing
