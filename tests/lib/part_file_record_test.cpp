// The record of the part files that downloads of ours made: writers at the same time keep each
// other's entries, and what cannot be read is an error, never an empty record.
#include "lib/part_file_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix {
namespace {

namespace fs = std::filesystem;

// An absolute folder on either system, as the record keeps it.
fs::path music_folder() { return fs::absolute(platform::path_from_utf8("/música")); }

RecordedPartFile part(int n) {
  return RecordedPartFile{music_folder() / platform::path_from_utf8(std::to_string(n)),
                          platform::FileIdentity{1, 0, static_cast<std::uint64_t>(n)}};
}

TEST(PartFileRecordTest, WritersAtOnceKeepEachOthersEntries) {
  testing::TempDir dir;
  const PartFileRecord record(dir.path() / "app");
  constexpr int kWriters = 8;
  std::vector<std::thread> writers;
  for (int n = 0; n < kWriters; ++n) {
    writers.emplace_back([&record, n] {
      EXPECT_TRUE(record.add(part(n)).ok());
      if (n % 2 == 1) {
        EXPECT_TRUE(record.forget(part(n).path).ok());
      }
    });
  }
  for (auto& writer : writers) writer.join();
  auto entries = record.entries();
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::uint64_t> kept;
  for (const auto& entry : *entries) kept.push_back(entry.identity.id_low);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::uint64_t>{0, 2, 4, 6}));
  EXPECT_EQ((*entries)[0].path.parent_path(), music_folder());
}

TEST(PartFileRecordTest, NoRecordIsEmptyAndAnUnreadableOneAnError) {
  testing::TempDir dir;
  const PartFileRecord none(dir.path() / "none");
  auto entries = none.entries();
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_TRUE(entries->empty());
  EXPECT_TRUE(none.retain([](const RecordedPartFile&) { return false; }).ok());
  EXPECT_FALSE(fs::exists(dir.path() / "none")) << "nothing recorded, nothing written";

  fs::create_directories(dir.path() / "folder" / "part_files.json");
  const PartFileRecord unreadable(dir.path() / "folder");
  EXPECT_FALSE(unreadable.entries());
  EXPECT_FALSE(unreadable.add(part(1)));
}

}  // namespace
}  // namespace tavix
