/*
 * Admits a folder to a walk by its device first and its identity second, and folds a separately
 * walked branch's record back into the walk's own.
 */
#include "library/folder_visits.h"

namespace tavix::library {

FolderVisits::FolderVisits(const std::vector<FolderIdentity>& skipped)
    : entered_(skipped.begin(), skipped.end()) {}

bool FolderVisits::enter(const platform::Folder& folder) {
  auto info = folder.info();
  if (!info) return true;
  const std::uint64_t device = info->identity.volume;
  // The first folder examined sets the root device without the virtual check, so a walk started
  // inside /proc still runs.
  if (!root_device_) {
    root_device_ = device;
  } else if (device != *root_device_ && is_virtual_device(folder, device)) {
    return false;
  }
  return entered_.insert(info->identity).second;
}

bool FolderVisits::merge_branch(const FolderVisits& start, const FolderVisits& branch) {
  for (const FolderIdentity& identity : branch.entered_) {
    // With start {A}, branch {A, B} and this walk at {A, B}, A is ignored but B clashes.
    if (!start.entered_.contains(identity) && entered_.contains(identity)) return false;
  }
  entered_.insert(branch.entered_.begin(), branch.entered_.end());
  virtual_devices_.insert(branch.virtual_devices_.begin(), branch.virtual_devices_.end());
  return true;
}

bool FolderVisits::is_virtual_device(const platform::Folder& folder, std::uint64_t device) {
  auto [slot, inserted] = virtual_devices_.try_emplace(device, false);
  if (inserted) slot->second = folder.is_kernel_file_system();
  return slot->second;
}

}  // namespace tavix::library
