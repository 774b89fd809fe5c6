// The music folder scan: which files are tracks, the byte order, links and loops.
#include "library/music_scan.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/files.h"
#include "support/links.h"
#include "support/part_files.h"
#include "support/temp_dir.h"

namespace tavix::library {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class MusicScanTest : public ::testing::Test {
 protected:
  fs::path music() const { return dir_.path() / "music"; }
  FolderNode scan(bool sort = true, const std::vector<FolderIdentity>& skipped = {}) {
    FolderNode root{".", {}, {}};
    scan_music_tree(root, music(), sort, skipped);
    return root;
  }
  std::string track(const std::string& relative) const {
    return platform::path_to_utf8(music() / platform::path_from_utf8(relative));
  }
  testing::TempDir dir_;
};

// A part file ("{stem}.part.mp3") that a download of ours made is an MP3 still being written:
// no track. A DJ's own file of such a name is one.
TEST_F(MusicScanTest, TracksAreFilesWhoseWholeNameEndsInASupportedExtension) {
  const testing::ScopedDataHome data_home;
  const std::vector<std::pair<std::string, bool>> names = {
      {"Song.MP3", true},        {"clip.Mov", true},
      {"a.b.wav", true},         {".mp3", true},
      {"._song.mp3", true},      {"x.m4a", true},
      {"ÉTÉ.AIF", true},         {"song.flac", false},
      {"song.aiff", false},      {"song.m4v", false},
      {"song.mp3.txt", false},   {"mp3", false},
      {"A - B.part.mp3", false}, {"Mine.part.mp3", true},
  };
  for (const auto& [name, is_track] : names)
    write_file(music() / platform::path_from_utf8(name), "");
  testing::record_part_file(music() / "A - B.part.mp3");
  fs::create_directories(music() / "set.mp3");
  const FolderNode root = scan();
  for (const auto& [name, is_track] : names) {
    const bool found =
        std::find(root.tracks.begin(), root.tracks.end(), track(name)) != root.tracks.end();
    EXPECT_EQ(found, is_track) << name;
  }
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "set.mp3");
}

TEST_F(MusicScanTest, SortedScansFollowByteOrder) {
  for (const char* name : {"b.mp3", "a.mp3", "A.mp3", "Track 2.mp3", "Track 10.mp3"}) {
    write_file(music() / platform::path_from_utf8(name), "");
  }
  // A volume that folds case took "A.mp3" for the "a.mp3" written before it.
  const bool both_cases = !testing::folds_letter_case(music());
  for (const char* folder : {"beta", "Alpha", "10", "Été"})
    fs::create_directories(music() / platform::path_from_utf8(folder));
  const FolderNode root = scan();
  std::vector<std::string> tracks = {track("Track 10.mp3"), track("Track 2.mp3"), track("a.mp3"),
                                     track("b.mp3")};
  if (both_cases) tracks.insert(tracks.begin(), track("A.mp3"));
  EXPECT_EQ(root.tracks, tracks);
  std::vector<std::string> children;
  for (const FolderNode& child : root.children) children.push_back(child.name);
  EXPECT_EQ(children, (std::vector<std::string>{"10", "Alpha", "beta", "Été"}));
  EXPECT_EQ(count_tree_folders(root), 4u);
  EXPECT_EQ(count_tree_tracks(root), tracks.size());
}

TEST_F(MusicScanTest, LinksAreFollowedButEachRealFolderIsEnteredOnce) {
  write_file(music() / "Real" / "t.mp3", "");
  write_file(dir_.path() / "elsewhere" / "linked.mp3", "");
  fs::create_directories(music() / "Real" / "Inner");
  for (auto why :
       {testing::make_link(music() / "Real", music() / "Favourites", true),
        testing::make_link(dir_.path() / "elsewhere" / "linked.mp3", music() / "via link.mp3"),
        testing::make_link(dir_.path() / "missing.mp3", music() / "broken.mp3"),
        testing::make_link(music(), music() / "Real" / "Inner" / "up", true)}) {
    if (why) GTEST_SKIP() << *why;
  }

  const FolderNode root = scan();
  EXPECT_EQ(root.tracks, std::vector<std::string>{track("via link.mp3")});
  ASSERT_EQ(root.children.size(), 1u) << "Real was reached first as Favourites";
  EXPECT_EQ(root.children[0].name, "Favourites");
  EXPECT_EQ(root.children[0].tracks, std::vector<std::string>{track("Favourites/t.mp3")});
  EXPECT_EQ(count_tree_folders(root), 2u) << "Favourites and its Inner; no 'up', no Real";
}

// Every folder and track below `node`, depth first, relative to the music folder.
void list_tree(const FolderNode& node, const std::string& path, const fs::path& music,
               std::vector<std::string>& lines) {
  for (const std::string& track : node.tracks) {
    lines.push_back(
        platform::path_to_utf8(platform::path_from_utf8(track).lexically_relative(music)));
  }
  for (const FolderNode& child : node.children) {
    const std::string child_path = path.empty() ? child.name : path + "/" + child.name;
    lines.push_back(child_path + "/");
    list_tree(child, child_path, music, lines);
  }
}

// The branches of the first folder with several are walked side by side; the tree must be
// the one a walk of one folder after another finds: a link to a later sibling takes that
// sibling, a link back to an earlier one is left out. Both at the top and one folder down.
class BranchScanTest : public MusicScanTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BranchScanTest, BranchesWalkedTogetherGiveTheTreeOfOneWalkAfterAnother) {
  const std::string above = GetParam();
  const fs::path base = music() / platform::path_from_utf8(above);
  auto top = [](int number) {
    return std::string("F") + (number < 10 ? "0" : "") + std::to_string(number);
  };
  for (int number = 0; number < 12; ++number) {
    write_file(base / platform::path_from_utf8(top(number)) / "t.mp3", "");
    write_file(base / platform::path_from_utf8(top(number)) / "Sub" / "s.mp3", "");
  }
  for (auto why : {testing::make_link(base / "F07", base / "F01" / "toF07", true),
                   testing::make_link(base / "F03", base / "F09" / "toF03", true),
                   testing::make_link(base / "F05", base / "F05" / "Sub" / "loop", true)}) {
    if (why) GTEST_SKIP() << *why;
  }

  std::vector<std::string> expected;
  if (!above.empty()) expected.push_back(above + "/");
  auto add_folder = [&expected, &above](const std::string& relative) {
    const std::string path = above.empty() ? relative : above + "/" + relative;
    expected.push_back(path + "/");
    expected.push_back(path + "/t.mp3");
    expected.push_back(path + "/Sub/");
    expected.push_back(path + "/Sub/s.mp3");
  };
  for (int number = 0; number < 12; ++number) {
    if (number == 7) continue;  // reached first as F01/toF07
    add_folder(top(number));
    if (number == 1) add_folder("F01/toF07");
  }
  std::vector<std::string> lines;
  list_tree(scan(), "", music(), lines);
  EXPECT_EQ(lines, expected);
}

INSTANTIATE_TEST_SUITE_P(Depth, BranchScanTest, ::testing::Values("", "Only"));

// Two links from each level to the next: 2^levels paths, yet each real folder once.
TEST_F(MusicScanTest, AWebOfLinksCostsOnlyItsRealFolders) {
  constexpr int kLevels = 12;
  for (int level = 1; level <= kLevels; ++level) {
    const fs::path folder =
        music() / "real" / platform::path_from_utf8("level" + std::to_string(level));
    write_file(folder / "t.mp3", "");
    if (level == kLevels) continue;
    const fs::path next =
        music() / "real" / platform::path_from_utf8("level" + std::to_string(level + 1));
    for (const char* name : {"a", "b"}) {
      if (auto why = testing::make_link(next, folder / name, true)) GTEST_SKIP() << *why;
    }
  }
  const FolderNode root = scan();
  EXPECT_EQ(count_tree_folders(root), kLevels + 1u) << "'real' and its levels";
  EXPECT_EQ(count_tree_tracks(root), static_cast<std::uint64_t>(kLevels));
}

TEST_F(MusicScanTest, KernelFileSystemsAreNotEntered) {
  write_file(music() / "House" / "t.mp3", "");
  for (const char* target : {"/proc", "/sys", "/dev"}) {
    if (!fs::is_directory(platform::path_from_utf8(target))) continue;
    if (auto why = testing::make_link(platform::path_from_utf8(target),
                                      music() / platform::path_from_utf8(&target[1]), true)) {
      GTEST_SKIP() << *why;
    }
  }
  const FolderNode root = scan();
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "House");
}

TEST_F(MusicScanTest, ASkippedFolderIsLeftOutWithEverythingBelowIt) {
  write_file(music() / "_Serato_" / "Subcrates" / "x.mp3", "");
  write_file(music() / "House" / "t.mp3", "");
  const FolderNode root = scan(true, {*folder_identity(music() / "_Serato_")});
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "House");
}

// A folder that is absolute by the system's rules ("C:\\..." on Windows) is used as it is, never
// joined onto the working folder, and names outside ASCII come back as the same UTF-8 text.
TEST_F(MusicScanTest, AnAbsoluteFolderKeepsItsPathAndItsNamesAsText) {
  const fs::path folder = music() / platform::path_from_utf8("M\xC3\xBAsicas");
  write_file(folder / platform::path_from_utf8("A\xC3\xA7\xC3\xA3o.mp3"), "");
  write_file(folder / platform::path_from_utf8("\xC3\x89t\xC3\xA9") / "t.mp3", "");
  const FolderNode root = scan();
  ASSERT_EQ(root.children.size(), 1u);
  const FolderNode& musicas = root.children[0];
  EXPECT_EQ(musicas.name, "M\xC3\xBAsicas");
  EXPECT_EQ(musicas.tracks, std::vector<std::string>{platform::path_to_utf8(
                                folder / platform::path_from_utf8("A\xC3\xA7\xC3\xA3o.mp3"))});
  ASSERT_EQ(musicas.children.size(), 1u);
  EXPECT_EQ(musicas.children[0].name, "\xC3\x89t\xC3\xA9");
}

// Names that are not UTF-8 (bytes a Linux file system keeps) come back with U+FFFD in their
// place, in the folder's part of a track's path as well as in the track's own name.
TEST_F(MusicScanTest, NamesThatAreNotUtf8ComeBackWithReplacements) {
  struct Case {
    const char* folder;
    const char* name;
    const char* folder_text;
    const char* name_text;
  };
  const Case cases[] = {
      {"b\xE9", "t.mp3", "b\xEF\xBF\xBD", "t.mp3"},
      {"Sub", "c\xFF.mp3", "Sub", "c\xEF\xBF\xBD.mp3"},
      {"\xC3\x89t\xC3\xA9", "t.mp3", "\xC3\x89t\xC3\xA9", "t.mp3"},
  };
  const std::size_t count = std::size(cases);
  for (std::size_t i = 0; i < count; ++i) {
    write_file(music() / std::to_string(i) / platform::path_from_utf8(cases[i].folder) /
                   platform::path_from_utf8(cases[i].name),
               "");
  }
  const FolderNode root = scan();
  ASSERT_EQ(root.children.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(root.children[i].children.size(), 1u) << c.folder_text;
    const FolderNode& folder = root.children[i].children[0];
    EXPECT_EQ(folder.name, c.folder_text);
    EXPECT_EQ(folder.tracks,
              std::vector<std::string>{platform::path_to_utf8(
                  music() / std::to_string(i) / platform::path_from_utf8(c.folder_text) /
                  platform::path_from_utf8(c.name_text))})
        << c.folder_text;
  }
}

TEST_F(MusicScanTest, ARelativeMusicFolderGivesAbsoluteTrackPaths) {
  write_file(music() / "Sub" / "t.mp3", "");
  const fs::path saved = fs::current_path();
  fs::current_path(dir_.path());
  FolderNode root{".", {}, {}};
  scan_music_tree(root, "music", true);
  fs::current_path(saved);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].tracks, std::vector<std::string>{platform::path_to_utf8(
                                         fs::canonical(dir_.path()) / "music" / "Sub" / "t.mp3")});
}

}  // namespace
}  // namespace tavix::library
