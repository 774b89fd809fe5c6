#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/temp_dir.h"
#include "sync/sync_records.h"

namespace tavix::testing {

// A music tree with the Serato folder inside it, as most users have it:
//   music/  root-level tracks, nested folders, accented and non-BMP names, video files, an
//           unsupported file, an empty folder and, where the system makes links, a link that
//           loops back to the music folder
//   music/_Serato_/  a foreign crate, a managed crate, a foreign crate that a folder adopts,
//           managed crates whose files are gone, crate_references.json, neworder.pref
class SyncFixture {
 public:
  SyncFixture();

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path music() const { return root() / "music"; }
  std::filesystem::path serato() const { return music() / "_Serato_"; }
  std::filesystem::path subcrates() const { return serato() / "Subcrates"; }

  // A JSON text with the fixture's root replaced by "<ROOT>", the paths below it written with
  // "/" on every system.
  std::string masked(std::string text) const;

 private:
  TempDir dir_;
};

// A music folder and a Serato folder side by side in a folder of the test's own, and the
// request that syncs the one into the other.
class SideBySideFolders : public ::testing::Test {
 protected:
  std::filesystem::path music() const { return dir_.path() / "music"; }
  std::filesystem::path serato() const { return dir_.path() / "_Serato_"; }
  std::filesystem::path subcrates() const { return serato() / "Subcrates"; }
  sync::SyncRequest request() const {
    return sync::SyncRequest{platform::path_to_utf8(music()), platform::path_to_utf8(serato()),
                             false};
  }

  TempDir dir_;
};

// One line per entry below `folder` (links not followed): its relative path, kind, size and
// modification time, to tell whether anything was written.
std::vector<std::string> tree_snapshot(const std::filesystem::path& folder);

// The Serato folder as a JSON text: each file by relative path with its content decoded
// (crate tracks, order entries, bookkeeping text), the root and backup ids masked.
std::string serato_folder_dump(const SyncFixture& fixture, const std::string& backup_id);

// The text with every occurrence of the backup id replaced by "<BACKUP>".
std::string mask_backup_id(std::string text, const std::string& backup_id);

// Compares `actual` with the golden file, or rewrites the golden file when
// TAVIX_UPDATE_GOLDEN is set.
void expect_matches_golden(const std::string& actual, const std::string& golden_name);

}  // namespace tavix::testing
