// Moving chosen copies to the trash (the freedesktop trash, on Windows the recycle bin), one
// result per path.
#include "library/duplicate_deletion.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "library/audio_fixtures.h"
#include "library/duplicate_json.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/json_text.h"
#include "support/links.h"
#include "support/private_mounts.h"
#include "support/temp_dir.h"

namespace tavix::library {
namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME points at a temporary folder on the same file system as the files, so the
// trash is that folder's Trash. GLib reads the variable once per process, so the folder is
// shared by the suite and emptied before each case.
class DuplicateDeletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { data_home_ = std::make_unique<testing::ScopedDataHome>(); }
  static void TearDownTestSuite() { data_home_.reset(); }
  void SetUp() override { fs::remove_all(data_home_->path() / "Trash"); }

  fs::path trash_files() const { return data_home_->path() / "Trash" / "files"; }
  fs::path trash_info() const { return data_home_->path() / "Trash" / "info"; }
  fs::path music(const std::string& name) const {
    return dir_.path() / "music" / platform::path_from_utf8(name);
  }

  static inline std::unique_ptr<testing::ScopedDataHome> data_home_;
  testing::TempDir dir_;
};

TEST_F(DuplicateDeletionTest, MovesEachFileWithItsTrashInfoAndReportsInOrder) {
  testing::write_tagged_mp3(music("Ação.mp3"), {std::string("A"), std::string("B"), {}});
  testing::write_untagged_mp3(music("second.wav"));
  const std::string first = platform::path_to_utf8(music("Ação.mp3"));
  const std::string second = platform::path_to_utf8(music("second.wav"));
  const std::string missing = platform::path_to_utf8(music("gone.mp3"));

  const auto results = delete_tracks_to_trash({missing, first, second, first});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].path, missing);
  EXPECT_FALSE(results[0].deleted);
  ASSERT_TRUE(results[0].error.has_value());
  EXPECT_NE(results[0].error->find(missing), std::string::npos) << *results[0].error;
  EXPECT_EQ(results[1], (DeleteTrackResult{first, true, std::nullopt}));
  EXPECT_EQ(results[2], (DeleteTrackResult{second, true, std::nullopt}));
  // The same path again: already gone.
  EXPECT_FALSE(results[3].deleted);
  EXPECT_TRUE(results[3].error.has_value());

  EXPECT_FALSE(fs::exists(platform::path_from_utf8(first)));
  EXPECT_FALSE(fs::exists(platform::path_from_utf8(second)));
#ifndef _WIN32
  // The freedesktop trash's layout; the recycle bin keeps its own (recycle_bin_test.cpp).
  EXPECT_TRUE(fs::is_regular_file(trash_files() / platform::path_from_utf8("Ação.mp3")));
  EXPECT_TRUE(fs::is_regular_file(trash_files() / "second.wav"));
  const std::string info =
      testing::read_file(trash_info() / platform::path_from_utf8("Ação.mp3.trashinfo"));
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=")) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
#endif

  const auto json = testing::parsed(to_json(results));
  EXPECT_EQ(
      json[1].dump(),
      nlohmann::ordered_json({{"path", first}, {"deleted", true}, {"error", nullptr}}).dump());
}

// Where the system makes no links, the cases through links are left out and the test skips
// after the others.
TEST_F(DuplicateDeletionTest, RefusesWhatIsNotARegularAudioFileAndMovesNothing) {
  fs::create_directories(music("folder.mp3"));
  testing::write_file(music("notes.txt"), "keep me");
  testing::write_file(music("song.flac"), "keep me");
  std::optional<std::string> no_links;
  for (auto why : {testing::make_link(music("folder.mp3"), music("link-to-folder.mp3"), true),
                   testing::make_link(music("nowhere.mp3"), music("dangling.mp3"))}) {
    if (why && !no_links) no_links = why;
  }
  struct Case {
    std::string path;
    std::string reason;
    bool through_link = false;
  };
  std::vector<Case> cases = {
      {platform::path_to_utf8(music("folder.mp3")), "not a regular file"},
      {platform::path_to_utf8(music("link-to-folder.mp3")), "not a regular file", true},
      {platform::path_to_utf8(music("notes.txt")), "not an audio file"},
      {platform::path_to_utf8(music("song.flac")), "not an audio file"},
      {platform::path_to_utf8(music("dangling.mp3")), "No such file or directory", true},
      {platform::path_to_utf8(music("missing.mp3")), "No such file or directory"},
      {"", "Invalid argument"},
  };
  if (no_links) std::erase_if(cases, [](const Case& c) { return c.through_link; });
  std::vector<std::string> paths;
  for (const Case& c : cases) paths.push_back(c.path);
  const auto results = delete_tracks_to_trash(paths);
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i].path, cases[i].path);
    EXPECT_FALSE(results[i].deleted) << cases[i].path;
    EXPECT_EQ(results[i].error, "Move to trash failed: " + cases[i].path + ": " + cases[i].reason);
  }
  EXPECT_TRUE(fs::is_directory(music("folder.mp3")));
  EXPECT_TRUE(fs::exists(music("notes.txt")));
  EXPECT_FALSE(fs::exists(trash_files()) && !fs::is_empty(trash_files()));
  if (no_links) GTEST_SKIP() << *no_links;
  EXPECT_TRUE(fs::is_symlink(music("link-to-folder.mp3")));
  EXPECT_TRUE(fs::is_symlink(music("dangling.mp3")));
}

// A link and the file it names are one file: the path picked leaves, link or file, and the
// other stays.
TEST_F(DuplicateDeletionTest, ThePathPickedLeavesAndALinkToItStays) {
  testing::write_untagged_mp3(music("real.mp3"));
  testing::write_untagged_mp3(music("target.mp3"));
  for (auto why : {testing::make_link("real.mp3", music("alias.mp3")),
                   testing::make_link("target.mp3", music("pointer.mp3"))}) {
    if (why) GTEST_SKIP() << *why;
  }
  const auto results = delete_tracks_to_trash(
      {platform::path_to_utf8(music("alias.mp3")), platform::path_to_utf8(music("target.mp3"))});
  ASSERT_EQ(results.size(), 2u);
  for (const DeleteTrackResult& result : results) {
    EXPECT_TRUE(result.deleted) << result.path << ": " << result.error.value_or("");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(music("alias.mp3"))));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(music("real.mp3"))));
  EXPECT_FALSE(fs::exists(music("target.mp3")));
  EXPECT_TRUE(fs::is_symlink(music("pointer.mp3")));
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(trash_files() / "alias.mp3"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(trash_files() / "target.mp3")));
  EXPECT_FALSE(fs::exists(trash_files() / "real.mp3"));
#endif
}

// A drive whose file system has no trash (here a tmpfs, which the system keeps for itself):
// the DJ is told so in Portuguese, and the file stays.
TEST_F(DuplicateDeletionTest, ADriveWithoutATrashKeepsTheFileAndSaysSo) {
  const fs::path drive = dir_.path() / "drive";
  const std::string path = platform::path_to_utf8(drive / "Asa Branca.mp3");
  const auto run = testing::run_with_private_mounts({{drive}}, [&] {
    testing::write_untagged_mp3(platform::path_from_utf8(path));
    const auto results = delete_tracks_to_trash({path});
    std::string reply = results.at(0).error.value_or("(moved)");
    if (fs::exists(platform::path_from_utf8(path))) reply += " (kept)";
    return reply;
  });
  if (!run.output) GTEST_SKIP() << run.not_allowed;
  EXPECT_EQ(*run.output, "A unidade de " + path + " não tem lixeira; nada foi movido. (kept)");
}

TEST_F(DuplicateDeletionTest, NoPathsNoResults) {
  EXPECT_TRUE(delete_tracks_to_trash({}).empty());
  EXPECT_EQ(to_json(std::vector<DeleteTrackResult>{}).text(), "[]");
}

}  // namespace
}  // namespace tavix::library
