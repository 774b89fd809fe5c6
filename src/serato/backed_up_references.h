#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "serato/crate_references.h"

namespace tavix::serato {

// The references of crates as the backups of "crate_references.json" hold them: a crate whose
// folder was missing for a sync (a drive unplugged, a folder renamed and back) finds its
// references there when it comes back. The backups are read when first needed, newest first,
// at most kLookedAt of them; one that cannot be read is passed over.
class BackedUpReferences {
 public:
  static constexpr std::size_t kLookedAt = 64;

  explicit BackedUpReferences(std::filesystem::path serato_folder);

  // The crate's references in the newest backup that has the crate; nothing when none has.
  std::optional<std::vector<std::string>> find(const std::string& crate_file_name);

 private:
  void list_backups();

  std::filesystem::path serato_folder_;
  bool listed_ = false;
  std::vector<std::filesystem::path> unread_;  // the oldest last
  std::vector<CrateReferenceMap> read_;        // the newest first
};

}  // namespace tavix::serato
