// The record of the transfers asked of the daemon, and what the next start removes of what they
// left in the daemon's incomplete folder.
#include "download/slskd/transfer_record.h"

#include <gtest/gtest.h>

#include "download/slskd/soulseek_transfer.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace tavix::slskd {
namespace {

namespace fs = std::filesystem;

TEST(TransferRecordTest, WhereTheDaemonWritesATransfer) {
  const fs::path incomplete = "/data/slskd/incomplete";
  const struct {
    const char* username;
    const char* remote;
    std::optional<fs::path> partial;
  } cases[] = {
      {"peer", "@@abcde\\Music\\Band\\01 Song.flac",
       incomplete / "peer" / "@@abcde" / "Music" / "Band" / "01 Song.flac"},
      {"peer", "Music/Band/Song.mp3", incomplete / "peer" / "Music" / "Band" / "Song.mp3"},
      {"dj ñ", "Song.mp3", incomplete / platform::path_from_utf8("dj ñ") / "Song.mp3"},
      {"peer", "@@a\\..\\..\\escape.mp3", std::nullopt},
      {"peer", "@@a\\.\\x.mp3", std::nullopt},
      {"peer", "@@a\\\\x.mp3", std::nullopt},
      {"peer", "@@a\\Music\\", std::nullopt},
      {"..", "Song.mp3", std::nullopt},
      {"", "Song.mp3", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(incomplete_file(incomplete, c.username, c.remote), c.partial) << c.remote;
  }
}

class LeftPartialFilesTest : public ::testing::Test {
 protected:
  fs::path records() const { return dir_.path() / "transfers"; }
  fs::path incomplete() const { return dir_.path() / "incomplete"; }
  fs::path partial_of(const PeerFile& file) const {
    return *incomplete_file(incomplete(), file.username, file.filename);
  }
  // A partial file as the daemon leaves it, for a transfer that was recorded.
  fs::path leave_recorded(const PeerFile& file) {
    EXPECT_TRUE(record_transfer(records(), file));
    const fs::path partial = partial_of(file);
    fs::create_directories(partial.parent_path());
    testing::write_file(partial, "half a song");
    return partial;
  }

  testing::TempDir dir_;
};

TEST_F(LeftPartialFilesTest, OnlyWhatRecordedTransfersLeftGoes) {
  const PeerFile cut{"peer", "@@m\\Music\\Band\\Song.flac", 20};
  const PeerFile other_cut{"other", "Tracks\\Loop.wav", 20};
  const fs::path partial = leave_recorded(cut);
  const fs::path other_partial = leave_recorded(other_cut);
  // Beside them: a file no transfer of ours asked for, in the same folder and in another user's.
  const fs::path foreign = partial.parent_path() / "Other Song.flac";
  testing::write_file(foreign, "x");
  const fs::path stranger = incomplete() / "stranger" / "Keep.mp3";
  fs::create_directories(stranger.parent_path());
  testing::write_file(stranger, "x");
  // A record whose transfer left nothing, and one that cannot be read.
  ASSERT_TRUE(record_transfer(records(), PeerFile{"peer", "@@m\\Gone.mp3", 3}));
  testing::write_file(records() / "broken.json", "{");

  remove_left_partial_files(records(), incomplete());

  EXPECT_FALSE(fs::exists(partial));
  EXPECT_FALSE(fs::exists(other_partial));
  // The other user's folders were left empty: they go; the first one's still holds a file.
  EXPECT_FALSE(fs::exists(incomplete() / "other"));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(stranger));
  EXPECT_TRUE(fs::is_directory(incomplete()));
  EXPECT_TRUE(fs::is_empty(records()));
}

TEST_F(LeftPartialFilesTest, AFileIsRecordedOnceAndForgottenWhenDone) {
  const PeerFile file{"peer", "@@m\\Song.flac", 20};
  auto first = record_transfer(records(), file);
  auto again = record_transfer(records(), file);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(*first, *again);
  forget_transfer(*first);
  EXPECT_TRUE(fs::is_empty(records()));
  // Without a record, a partial file of the same name stays.
  const fs::path partial = partial_of(file);
  fs::create_directories(partial.parent_path());
  testing::write_file(partial, "x");
  remove_left_partial_files(records(), incomplete());
  EXPECT_TRUE(fs::exists(partial));
}

// A link inside the incomplete folder does not lead the removal out of it.
TEST_F(LeftPartialFilesTest, NothingOutsideTheIncompleteFolderGoes) {
  const fs::path outside = dir_.path() / "outside";
  fs::create_directories(outside / "Music");
  testing::write_file(outside / "Music" / "Song.flac", "mine");
  testing::write_file(outside / "Own.flac", "mine");
  fs::create_directories(incomplete() / "linked");
  if (auto why = testing::make_link(outside, incomplete() / "peer", true)) GTEST_SKIP() << *why;
  if (auto why = testing::make_link(outside / "Own.flac", incomplete() / "linked" / "Own.flac")) {
    GTEST_SKIP() << *why;
  }
  ASSERT_TRUE(record_transfer(records(), PeerFile{"peer", "Music\\Song.flac", 4}));
  ASSERT_TRUE(record_transfer(records(), PeerFile{"linked", "Own.flac", 4}));

  remove_left_partial_files(records(), incomplete());

  EXPECT_TRUE(fs::exists(outside / "Music" / "Song.flac"));
  EXPECT_TRUE(fs::exists(outside / "Own.flac"));
  EXPECT_TRUE(fs::is_empty(records()));
}

}  // namespace
}  // namespace tavix::slskd
