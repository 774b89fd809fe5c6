#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavix::testing {

// A small tmpfs for a test: a full disk (`kib` KiB) or a read-only folder.
struct TmpfsMount {
  std::filesystem::path folder;  // created when missing
  std::size_t kib = 64;
  bool read_only = false;
};

// What a body run with private mounts gave back. `output` none: either mounting is not
// allowed here (`not_allowed` says why) or the child ended without an answer.
struct PrivateMountsRun {
  std::optional<std::string> output;
  std::string not_allowed;
};

#ifdef _WIN32
// Windows has neither fork nor tmpfs: every run is refused with the reason.
inline PrivateMountsRun run_with_private_mounts(const std::vector<TmpfsMount>&,
                                                const std::function<std::string()>&) {
  return {std::nullopt, "Windows has no private mounts (fork, tmpfs)"};
}
#else
namespace detail {

inline bool write_proc_file(const char* path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

// Gives this (single-threaded) process a mount namespace of its own, in which it may mount:
// as root directly, otherwise inside a user namespace that maps us to root.
inline std::string enter_private_mounts() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (uid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  } else {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("unshare: ") + std::strerror(errno);
    }
    if (!write_proc_file("/proc/self/setgroups", "deny") ||
        !write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user namespace";
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("mount --make-rprivate /: ") + std::strerror(errno);
  }
  return {};
}

}  // namespace detail

// Mounts `mount` in the child's namespace; the error is the system's words.
inline std::string mount_tmpfs(const TmpfsMount& mount) {
  std::filesystem::create_directories(mount.folder);
  const std::string options = "size=" + std::to_string(mount.kib) + "k";
  if (::mount("tmpfs", mount.folder.c_str(), "tmpfs", mount.read_only ? MS_RDONLY : 0,
              options.c_str()) != 0) {
    return std::string("mount tmpfs: ") + std::strerror(errno);
  }
  return {};
}

// Runs `body` in a child process with a mount namespace of its own, after mounting `mounts`
// there; the mounts end with the child. The child shares none of the test's threads, so
// `body` builds its own runtime. What `body` returns comes back as text.
inline PrivateMountsRun run_with_private_mounts(const std::vector<TmpfsMount>& mounts,
                                                const std::function<std::string()>& body) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string refused = detail::enter_private_mounts();
    for (const TmpfsMount& mount : mounts) {
      if (refused.empty()) refused = mount_tmpfs(mount);
    }
    const std::string reply = refused.empty() ? "R" + body() : "S" + refused;
    for (std::size_t done = 0; done < reply.size();) {
      const ssize_t count = ::write(out[1], reply.data() + done, reply.size() - done);
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string reply;
  char buffer[4096];
  for (ssize_t count; (count = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  if (reply.empty()) return {};
  if (reply[0] == 'S') return {std::nullopt, reply.substr(1)};
  return {reply.substr(1), {}};
}
#endif

}  // namespace tavix::testing
