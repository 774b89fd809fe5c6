// The duplicate scan over a generated tree of small tagged audio files.
#include "library/duplicate_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "library/audio_fixtures.h"
#include "library/duplicate_json.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/json_text.h"
#include "support/links.h"
#include "support/part_files.h"
#include "support/temp_dir.h"

namespace tavix::library {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::FixtureTags;

// Runs with the temporary folder as the working folder, so the scan's paths are relative
// and the same on every machine.
class DuplicateScanTest : public ::testing::Test {
 protected:
  DuplicateScanTest() : saved_cwd_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~DuplicateScanTest() override { fs::current_path(saved_cwd_); }

  Result<DuplicateScanResult> scan(const std::string& folder) {
    return scan_duplicates(folder,
                           [this](const DuplicatesScanProgress& p) { events_.push_back(p); });
  }

  testing::TempDir dir_;
  fs::path saved_cwd_;
  std::vector<DuplicatesScanProgress> events_;
  testing::ScopedDataHome data_home_;
};

FixtureTags tags(const char* artist, const char* title, const char* album = nullptr) {
  FixtureTags t{std::string(artist), std::string(title), std::nullopt};
  if (album) t.album = album;
  return t;
}

// The tree of the golden scan: every format, accents, links, a loop and files to ignore. Why
// the system made no link, when it made none.
std::optional<std::string> build_music_tree() {
  using namespace testing;
  write_tagged_mp3("music/a.mp3", tags("Blue Harbour", "Night Drive", "Harbour Lights"));
  write_tagged_mp3("music/sub/b.MP3", tags("blue harbour", "Night Drive (feat. X)"));
  write_tagged_wav_info(platform::path_from_utf8("music/Ações/c.wav"),
                        tags("Blue Harbour", "Night Drive"));
  write_tagged_ogg(platform::path_from_utf8("music/Été.ogg"), tags("Renée", "Été", "Verão"));
  write_tagged_aiff("music/sub/e.aif", tags("Renée", "été"));
  write_tagged_alac("music/f.alac", tags("Renee", "Été"));
  write_tagged_aiff("music/g.AIF", tags("Zed", "Song ft. A"));
  write_tagged_alac("music/deep/er/h.Alac", tags("Zed", "Song"));
  write_tagged_mp3("music/i.mp3", tags("Zed", "Song - Remix"));
  write_untagged_mp3("music/untagged.mp3");
  write_untagged_mp3(platform::path_from_utf8("music/bad\xFF.mp3"));
  write_tagged_mp3("music/blank.mp3", tags("   ", "Song"));
  write_tagged_mp3("music/no_title.mp3", FixtureTags{std::string("Zed"), std::nullopt, {}});
  write_tagged_mp3("music/featured.mp3", tags("feat. X", "Song"));
  write_file("music/broken.wav", "not audio at all");
  // A part file of ours is an MP3 that a download is still writing (or a killed one left).
  for (const char* ignored :
       {"song.aiff", "song.flac", "song.m4a", "song.wma", "notes.txt", "Zed - Song.part.mp3"}) {
    write_tagged_mp3(fs::path("music") / platform::path_from_utf8(ignored), tags("Zed", "Song"));
  }
  record_part_file("music/Zed - Song.part.mp3");
  fs::create_directories("music/set.mp3");
  write_tagged_mp3("outside/j.mp3", tags("ZED", "song"));
  for (auto why :
       {make_link("../outside", "music/linked", true), make_link("..", "music/sub/loop", true),
        make_link("missing.mp3", "music/dangling.mp3")}) {
    if (why) return why;
  }
  return std::nullopt;
}

// Walk order depends on the file system's listing order, so the golden lists each group's
// tracks by path and names the group after its first track by path.
ordered_json canonical(DuplicateScanResult result) {
  for (DuplicateGroup& group : result.groups) {
    std::sort(group.tracks.begin(), group.tracks.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    group.artist = group.tracks.front().artist;
    group.title = group.tracks.front().title;
    for (DuplicateTrack& track : group.tracks) track.file_size = 0;
  }
  return testing::parsed(to_json(result));
}

TEST_F(DuplicateScanTest, GoldenTreeResultAndEvents) {
  if (auto why = build_music_tree()) GTEST_SKIP() << *why;
  auto result = scan("music");
  ASSERT_TRUE(result.ok()) << result.error();

  const ordered_json golden =
      ordered_json::parse(testing::read_file(fs::path(TAVIX_DUPLICATES_GOLDEN_DIR) / "scan.json"));
  EXPECT_EQ(canonical(*result).dump(2), golden.dump(2));

  const std::size_t n = result->total_scanned;
  ASSERT_EQ(events_.size(), 2 * n);
  std::vector<std::string> walk_order;
  std::multiset<std::string> discovered_names;
  for (std::size_t i = 0; i < n; ++i) {
    const DuplicatesScanProgress& found = events_[i];
    const DuplicatesScanProgress& reading = events_[n + i];
    EXPECT_EQ(found.phase, ScanPhase::kDiscovering);
    EXPECT_EQ(found.current, i + 1);
    EXPECT_EQ(found.total, 0u);
    EXPECT_EQ(reading.phase, ScanPhase::kReadingTags);
    EXPECT_EQ(reading.current, i + 1);
    EXPECT_EQ(reading.total, n);
    ASSERT_TRUE(reading.file_name.has_value());
    walk_order.push_back(*reading.file_name);
    if (found.file_name) {
      EXPECT_EQ(*found.file_name, *reading.file_name);
      discovered_names.insert(*found.file_name);
    } else {
      // Only a name that is not UTF-8 goes without a name while discovering.
      EXPECT_EQ(*reading.file_name, "bad\uFFFD.mp3");
      discovered_names.insert("(not UTF-8)");
    }
  }
  EXPECT_EQ(discovered_names, (std::multiset<std::string>{
                                  "a.mp3", "b.MP3", "c.wav", "Été.ogg", "e.aif", "f.alac", "g.AIF",
                                  "h.Alac", "i.mp3", "untagged.mp3", "(not UTF-8)", "blank.mp3",
                                  "no_title.mp3", "featured.mp3", "broken.wav", "j.mp3"}));

  // Each group keeps walk order and is named after its first track; sizes come from disk.
  for (const DuplicateGroup& group : result->groups) {
    EXPECT_EQ(group.artist, group.tracks.front().artist);
    EXPECT_EQ(group.title, group.tracks.front().title);
    std::vector<std::size_t> positions;
    for (const DuplicateTrack& track : group.tracks) {
      const std::string name =
          platform::path_to_utf8(platform::path_from_utf8(track.path).filename());
      positions.push_back(std::find(walk_order.begin(), walk_order.end(), name) -
                          walk_order.begin());
      EXPECT_EQ(track.file_size, fs::file_size(platform::path_from_utf8(track.path))) << track.path;
    }
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << group.title;
  }
}

// The cases through links come last: where the system makes none, they are what skips.
TEST_F(DuplicateScanTest, WhatIsNotAFolderFailsWithoutEvents) {
  testing::write_file(dir_.path() / "file.mp3", "x");
  const auto refused = [this](const char* path) {
    auto result = scan(path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(), std::string("Pasta não encontrada: ") + path);
    EXPECT_TRUE(events_.empty()) << path;
  };
  for (const char* path : {"file.mp3", "missing", ""}) refused(path);
  for (auto why : {testing::make_link("file.mp3", "link-to-file"),
                   testing::make_link("nowhere", "dangling")}) {
    if (why) GTEST_SKIP() << *why;
  }
  for (const char* path : {"link-to-file", "dangling"}) refused(path);
}

TEST_F(DuplicateScanTest, EmptyFolderAndLinkedFolderRoot) {
  fs::create_directories("empty");
  const auto empty = [this](const char* path) {
    auto result = scan(path);
    ASSERT_TRUE(result.ok()) << path;
    EXPECT_EQ(to_json(*result).text(), R"({"groups":[],"total_scanned":0,"untagged_count":0})");
    EXPECT_TRUE(events_.empty()) << path;
  };
  empty("empty");
  if (auto why = testing::make_link("empty", "link-to-empty", true)) GTEST_SKIP() << *why;
  empty("link-to-empty");
}

TEST_F(DuplicateScanTest, AbsoluteFolderGivesAbsolutePathsAndATrailingSlashIsKept) {
  testing::write_tagged_mp3("m/x.mp3", tags("A", "B"));
  testing::write_tagged_mp3("m/y.mp3", tags("a", "b"));
  const std::string absolute = platform::path_to_utf8(dir_.path() / "m");
  auto result = scan(absolute + "/");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->groups.size(), 1u);
  std::set<std::string> paths;
  for (const auto& track : result->groups[0].tracks) paths.insert(track.path);
  EXPECT_EQ(paths, (std::set<std::string>{absolute + "/x.mp3", absolute + "/y.mp3"}));
}

// Two links from each level to the next and links to kernel file systems: each real folder is
// walked once and /proc, /sys and /dev not at all.
TEST_F(DuplicateScanTest, EachRealFolderIsWalkedOnceAndKernelFileSystemsNever) {
  constexpr int kLevels = 12;
  for (int level = 1; level <= kLevels; ++level) {
    const fs::path folder =
        fs::path("web") / platform::path_from_utf8("level" + std::to_string(level));
    testing::write_untagged_mp3(folder / "t.mp3");
    if (level == kLevels) continue;
    const fs::path next =
        fs::absolute("web") / platform::path_from_utf8("level" + std::to_string(level + 1));
    for (const char* name : {"a", "b"}) {
      if (auto why = testing::make_link(next, folder / name, true)) GTEST_SKIP() << *why;
    }
  }
  for (const char* target : {"/proc", "/sys", "/dev"}) {
    if (!fs::is_directory(platform::path_from_utf8(target))) continue;
    if (auto why =
            testing::make_link(platform::path_from_utf8(target),
                               fs::path("web") / platform::path_from_utf8(&target[1]), true)) {
      GTEST_SKIP() << *why;
    }
  }
  auto result = scan("web");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_scanned, static_cast<std::uint64_t>(kLevels));
}

// The scan's paths are UTF-8 text; the tag reader must open the files they name, also where
// the system's own names are UTF-16 (Windows).
TEST_F(DuplicateScanTest, FilesNamedOutsideAsciiAreReadForTheirTags) {
  for (const char* name : {"accents/Ação.mp3", "accents/Été/Canção.mp3"}) {
    testing::write_tagged_mp3(platform::path_from_utf8(name), tags("Renée", "Noite"));
  }
  auto result = scan("accents");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->untagged_count, 0u);
  ASSERT_EQ(result->groups.size(), 1u);
  EXPECT_EQ(result->groups[0].tracks.size(), 2u);
}

// A link and the file it names, or two hard links, are one file and never a pair of
// duplicates; the path kept is the file's own. A link to a file outside the tree is a copy like
// any other. Links are many, so that some come before their file in the listing.
TEST_F(DuplicateScanTest, PathsToOneFileAreOneTrack) {
  struct Entry {
    const char* path;
    const char* target = nullptr;  // a link to it, relative to the link's folder
    bool is_hard_link = false;     // the target then relative to the case's folder
  };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::set<std::set<std::string>> groups;  // paths below the case's music folder
  };
  const std::vector<Case> cases = {
      {"a link beside its file", {{"music/a.mp3"}, {"music/b.mp3", "a.mp3"}}, {}},
      {"links around the file and a real copy",
       {{"music/sub/a.mp3"},
        {"music/copy.mp3"},
        {"music/0.mp3", "sub/a.mp3"},
        {"music/m.mp3", "sub/a.mp3"},
        {"music/z.mp3", "sub/a.mp3"},
        {"music/sub/b.mp3", "a.mp3"},
        {"music/sub/y.mp3", "a.mp3"},
        {"music/other/c.mp3", "../sub/a.mp3"}},
       {{"sub/a.mp3", "copy.mp3"}}},
      {"only links to one file",
       {{"outside/a.mp3"},
        {"music/b.mp3", "../outside/a.mp3"},
        {"music/c.mp3", "../outside/a.mp3"}},
       {}},
      {"two hard links", {{"music/a.mp3"}, {"music/sub/b.mp3", "music/a.mp3", true}}, {}},
      {"a link out of the tree and a copy",
       {{"outside/a.mp3"}, {"music/link.mp3", "../outside/a.mp3"}, {"music/copy.mp3"}},
       {{"link.mp3", "copy.mp3"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const fs::path root = "case" + std::to_string(i);
    for (const Entry& entry : c.entries) {
      const fs::path path = root / entry.path;
      fs::create_directories(path.parent_path());
      if (!entry.target) {
        testing::write_tagged_mp3(path, tags("Luiz Gonzaga", "Asa Branca"));
      } else if (entry.is_hard_link) {
        fs::create_hard_link(root / entry.target, path);
      } else if (auto why = testing::make_link(entry.target, path)) {
        GTEST_SKIP() << *why;
      }
    }
    auto result = scan(platform::path_to_utf8(root / "music"));
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
    std::set<std::set<std::string>> groups;
    const std::string prefix = platform::path_to_utf8(root / "music") + "/";
    for (const DuplicateGroup& group : result->groups) {
      std::set<std::string> paths;
      for (const DuplicateTrack& track : group.tracks)
        paths.insert(track.path.substr(prefix.size()));
      groups.insert(paths);
    }
    EXPECT_EQ(groups, c.groups) << c.name;
  }
}

// Normalization differs between systems (a Mac writes NFD, Linux keeps what it is given): a
// tag in one form and a tag in the other are the same song.
TEST_F(DuplicateScanTest, AnNfdTagBesideAnNfcOneIsADuplicate) {
  testing::write_tagged_mp3("tags/nfc.mp3", tags("Jo\u00E3o do Forr\u00F3", "Cora\u00E7\u00E3o"));
  testing::write_tagged_mp3("tags/nfd.mp3",
                            tags("Joa\u0303o do Forro\u0301", "Corac\u0327a\u0303o"));
  auto result = scan("tags");
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->groups.size(), 1u);
  EXPECT_EQ(result->groups[0].tracks.size(), 2u);
}

// Only a part file that a download of ours made is left out: a DJ's own "*.part.mp3" is a
// track like any other.
TEST_F(DuplicateScanTest, OnlyPartFilesOfOursAreLeftOut) {
  for (const char* name : {"parts/Zed - Song.mp3", "parts/Zed - Song.part.mp3"}) {
    testing::write_tagged_mp3(name, tags("Zed", "Song"));
  }
  auto result = scan("parts");
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->groups.size(), 1u) << "a DJ's own part file is a track";
  EXPECT_EQ(result->groups[0].tracks.size(), 2u);

  testing::record_part_file("parts/Zed - Song.part.mp3");
  result = scan("parts");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result->groups.empty()) << "one of ours is no track";
}

TEST_F(DuplicateScanTest, ManyFilesAreReadAheadYetReportedAndGroupedInWalkOrder) {
  // Enough files for the tags to be read on worker threads.
  constexpr int kSongs = 100;
  for (int i = 0; i < 2 * kSongs; ++i) {
    const std::string song = "Song " + std::to_string(i % kSongs);
    testing::write_tagged_mp3(platform::path_from_utf8("many/" + std::to_string(i % 7) + "/" +
                                                       std::to_string(i) + ".mp3"),
                              tags("Artist", song.c_str(), std::to_string(i).c_str()));
  }
  auto result = scan("many");
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(result->groups.size(), static_cast<std::size_t>(kSongs));
  ASSERT_EQ(events_.size(), 4u * kSongs);
  std::vector<std::string> walk_order;
  for (std::size_t i = 0; i < 2 * kSongs; ++i) {
    EXPECT_EQ(events_[2 * kSongs + i].current, i + 1);
    walk_order.push_back(*events_[2 * kSongs + i].file_name);
  }
  for (const DuplicateGroup& group : result->groups) {
    ASSERT_EQ(group.tracks.size(), 2u);
    const auto position = [&](const DuplicateTrack& track) {
      return std::find(walk_order.begin(), walk_order.end(),
                       platform::path_from_utf8(track.path).filename()) -
             walk_order.begin();
    };
    EXPECT_LT(position(group.tracks[0]), position(group.tracks[1])) << group.title;
    // Each track carries its own file's tags.
    EXPECT_EQ(platform::path_from_utf8(group.tracks[0].path).stem(), *group.tracks[0].album);
    EXPECT_EQ(platform::path_from_utf8(group.tracks[1].path).stem(), *group.tracks[1].album);
  }
}

TEST(DuplicateGroupOrderTest, LowerCasedArtistThenTitleInByteOrder) {
  auto group = [](const char* artist, const char* title) {
    return DuplicateGroup{artist, title, {}};
  };
  std::vector<DuplicateGroup> groups = {
      group("beta", "x"),  group("Alpha", "b"), group("alpha2", "a"), group("ALPHA", "A"),
      group("Émile", "a"), group("zed", "a"),   group("alpha", "B")};
  sort_duplicate_groups(groups);
  std::vector<std::string> order;
  for (const auto& g : groups) order.push_back(g.artist + "/" + g.title);
  // Groups whose lower-cased texts tie keep their order.
  EXPECT_EQ(order, (std::vector<std::string>{"ALPHA/A", "Alpha/b", "alpha/B", "alpha2/a", "beta/x",
                                             "zed/a", "Émile/a"}));
}

TEST(AudioFileTest, OnlyAudioExtensionsInAnyCase) {
  const std::map<std::string, bool> names = {
      {"song.mp3", true},    {"song.AIF", true},    {"song.Alac", true}, {"ÉTÉ.WAV", true},
      {"x.OGG", true},       {"x.aac", true},       {".mp3", true},      {"song.aiff", false},
      {"song.flac", false},  {"song.m4a", false},   {"song.mp4", false}, {"song.wma", false},
      {"mp3", false},        {"song.mp3/", false},  {"", false},         {"a.flac.MP3", true},
      {"a.mp3.flac", false}, {"song.ＭＰ3", false}, {"ÀÉ.Ogg", true},    {"song.mp3\xff", false},
      {"\xff.mp3", true},    {"sÓng.", false},
  };
  for (const auto& [name, audio] : names)
    EXPECT_EQ(is_audio_file(platform::path_from_utf8(name)), audio) << name;
}

}  // namespace
}  // namespace tavix::library
