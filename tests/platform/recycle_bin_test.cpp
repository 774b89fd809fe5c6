// The recycle bin, with names that are not ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process_identity.h"
#include "platform/trash.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {
namespace {

namespace fs = std::filesystem;

class RecycleBinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. The folder name has a non-ASCII letter too, so the
    // whole path goes through the conversion, not just the file name.
    folder_ = fs::temp_directory_path() /
              (L"tavix-recycle-" + std::to_wstring(current_process_id()) + L"-M\u00fasicas");
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // With an error_code, remove_all reports instead of throwing, so a leftover file cannot fail
    // the teardown.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  static std::string utf8(const fs::path& path) { return windows::utf8_from_wide(path.wstring()); }
  fs::path folder_;
};

TEST_F(RecycleBinTest, ANonAsciiNameLeavesItsFolder) {
  const fs::path file = folder_ / L"A\u00e7\u00e3o.mp3";
  std::ofstream(file, std::ios::binary) << "ID3";
  ASSERT_TRUE(fs::exists(file));
  const auto failure = move_to_trash(utf8(file));
  ASSERT_FALSE(failure) << failure->message;
  EXPECT_FALSE(fs::exists(file));
  // The folder being empty shows that the file was not just renamed beside its old place.
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(RecycleBinTest, AMissingItemIsAFailureThatNamesIt) {
  const std::string missing = utf8(folder_ / L"Ningu\u00e9m.mp3");
  const auto failure = move_to_trash(missing);
  ASSERT_TRUE(failure);
  EXPECT_FALSE(failure->has_no_trash);
  // rfind with position 0 matches only at the start, so this is a prefix check. The reason after
  // the last colon is left open.
  EXPECT_EQ(failure->message.rfind("Move to trash failed: " + missing + ": ", 0), 0u)
      << failure->message;
}

}  // namespace
}  // namespace tavix::platform
