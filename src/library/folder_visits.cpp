#include "library/folder_visits.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tavix::library {

namespace {

// Kernel file systems by their statfs magic; devtmpfs reports tmpfs's, so it is told by name.
constexpr std::array<unsigned long, 18> kVirtualMagics = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC,  SECURITYFS_MAGIC,   PSTOREFS_MAGIC,     BPF_FS_MAGIC,
    HUGETLBFS_MAGIC,  BINFMTFS_MAGIC, EFIVARFS_MAGIC,     SELINUX_MAGIC,      NSFS_MAGIC,
    0x62656570UL,  // configfs
    0x65735543UL,  // fusectl
    0x19800202UL,  // mqueue
};

constexpr std::array<std::string_view, 3> kVirtualTypeNames = {"devtmpfs", "proc", "sysfs"};

// The file-system type that /proc/self/mountinfo gives for a device, or "" when unknown.
std::string mount_type_of(dev_t device) {
  std::ifstream mounts("/proc/self/mountinfo");
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string mount_id, parent_id, numbers;
    fields >> mount_id >> parent_id >> numbers;
    if (numbers != wanted) continue;
    const auto separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream tail(line.substr(separator + 3));
    std::string type;
    tail >> type;
    return type;
  }
  return "";
}

}  // namespace

bool is_virtual_file_system(int dir_fd) {
  struct statfs info {};
  if (::fstatfs(dir_fd, &info) != 0) return false;
  const auto magic = static_cast<unsigned long>(info.f_type);
  if (std::find(kVirtualMagics.begin(), kVirtualMagics.end(), magic) != kVirtualMagics.end()) {
    return true;
  }
  if (magic != TMPFS_MAGIC) return false;
  struct stat status {};
  if (::fstat(dir_fd, &status) != 0) return false;
  const std::string type = mount_type_of(status.st_dev);
  return std::find(kVirtualTypeNames.begin(), kVirtualTypeNames.end(), type) !=
         kVirtualTypeNames.end();
}

FolderVisits::FolderVisits(const std::vector<FolderIdentity>& skipped)
    : entered_(skipped.begin(), skipped.end()) {}

bool FolderVisits::enter(int dir_fd) {
  struct stat status {};
  if (::fstat(dir_fd, &status) != 0) return true;
  if (!root_device_) {
    root_device_ = status.st_dev;
  } else if (status.st_dev != *root_device_ && is_virtual_device(dir_fd, status.st_dev)) {
    return false;
  }
  return entered_.insert(FolderIdentity{status.st_dev, status.st_ino}).second;
}

bool FolderVisits::merge_branch(const FolderVisits& start, const FolderVisits& branch) {
  for (const FolderIdentity& identity : branch.entered_) {
    if (!start.entered_.contains(identity) && entered_.contains(identity)) return false;
  }
  entered_.insert(branch.entered_.begin(), branch.entered_.end());
  virtual_devices_.insert(branch.virtual_devices_.begin(), branch.virtual_devices_.end());
  return true;
}

bool FolderVisits::is_virtual_device(int dir_fd, dev_t device) {
  auto [slot, inserted] = virtual_devices_.try_emplace(device, false);
  if (inserted) slot->second = is_virtual_file_system(dir_fd);
  return slot->second;
}

}  // namespace tavix::library
