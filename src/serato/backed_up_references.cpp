/*
 * Looks a crate up in older copies of the references file, parsing no more backups than the search
 * needs. The first search that the parsed maps cannot answer lists the backups; after that, files
 * move one by one from unread_ to read_. Later searches go through read_ first and resume where
 * the last one stopped.
 */
#include "serato/backed_up_references.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "lib/durable_files.h"
#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "serato/bookkeeping_json.h"

namespace tavix::serato {

namespace {

// As large as the live file may be.
constexpr std::size_t kMaxBackupBytes = std::size_t{256} * 1024 * 1024;

}  // namespace

BackedUpReferences::BackedUpReferences(std::filesystem::path serato_folder)
    : serato_folder_(std::move(serato_folder)) {}

void BackedUpReferences::list_backups() {
  // Set before the listing, so a folder that cannot be read is not tried again.
  listed_ = true;
  const std::filesystem::path backups = serato_folder_ / "Tavix" / "backups";
  std::vector<std::string> ids;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(backups, error), end; !error && entry != end;
       entry.increment(error)) {
    ids.push_back(platform::path_to_utf8(entry->path().filename()));
  }
  // Backup ids are local times: the greatest are the newest.
  std::sort(ids.begin(), ids.end(), std::greater<>());
  for (const std::string& id : ids) {
    if (unread_.size() == kLookedAt) break;
    const std::filesystem::path file =
        crate_references_path(backups / platform::path_from_utf8(id));
    // Backups without a references file do not use up the limit.
    if (std::filesystem::is_regular_file(file, error)) unread_.push_back(file);
  }
  // Now the newest is last, where find takes it with pop_back.
  std::reverse(unread_.begin(), unread_.end());
}

std::optional<std::vector<std::string>> BackedUpReferences::find(
    const std::string& crate_file_name) {
  for (const CrateReferenceMap& references : read_) {
    if (auto found = references.find(crate_file_name); found != references.end()) {
      return found->second;
    }
  }
  if (!listed_) list_backups();
  while (!unread_.empty()) {
    const std::filesystem::path file = std::move(unread_.back());
    // Taken off before reading, so a file that cannot be read or parsed is not tried again.
    unread_.pop_back();
    auto text = read_bounded_text_file(file, kMaxBackupBytes);
    if (!text) continue;
    auto parsed = parse_crate_references(*text);
    if (!parsed) continue;
    // Files arrive newest first, so appending keeps read_ in that order and its first match is the
    // newest.
    read_.push_back(std::move(parsed->references));
    const CrateReferenceMap& references = read_.back();
    if (auto found = references.find(crate_file_name); found != references.end()) {
      return found->second;
    }
  }
  return std::nullopt;
}

}  // namespace tavix::serato
