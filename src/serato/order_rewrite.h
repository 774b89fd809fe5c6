#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavix::serato {

// What a sync reports about the crate order.
struct CrateOrderOutcome {
  bool crate_order_updated = false;
  std::optional<std::string> crate_order_warning;

  bool operator==(const CrateOrderOutcome&) const = default;
};

// The copy that a rewrite keeps beside the order file: "<name>.bak".
std::filesystem::path neworder_backup_path(const std::filesystem::path& pref_path);

// Puts the order file's entries in crate-tree order. Refuses anything that is not a pure
// reordering, leaves an already ordered file untouched, and otherwise keeps a ".bak" copy and
// replaces the file through a temporary file that is read back first. Gives whether the file
// was rewritten.
Result<bool> rewrite_neworder_pref(const std::filesystem::path& pref_path);

// Rewrites "neworder.pref" of the Serato folder; never fails, every problem becomes the
// warning.
CrateOrderOutcome update_crate_order(const std::filesystem::path& serato_folder);

}  // namespace tavix::serato
