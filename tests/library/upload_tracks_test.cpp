// Reading tracks for the library upload: the primary tag of each format, missing against
// empty items, the fallbacks, and files that are left out.
#include "library/upload_tracks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "audio_files.h"
#include "lib/json/json_writer.h"
#include "library/track_tags.h"
#include "platform/path_text.h"
#include "serato/track_paths.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::library {
namespace {

namespace fs = std::filesystem;

class UploadTracksTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const {
    return dir_.path() / platform::path_from_utf8(name);
  }
  testing::TempDir dir_;
  // Built from the temporary folder's path, so it has to stay declared after the folder.
  serato::TrackPaths track_paths_ = serato::TrackPaths::for_serato_folder(dir_.path());
};

TEST_F(UploadTracksTest, ThePrimaryTagOfEachFormatGivesTheTexts) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    // No value means that the file has no title item, while an empty string means that the item is
    // there but empty. The cases keep the two apart.
    std::optional<std::string> title;
  };
  using testing::Mp3Tags;
  const std::vector<Case> cases = {
      {"id3v2 before ape and id3v1.mp3",
       [](const fs::path& p) {
         testing::write_silent_mp3(p);
         // The first three texts are the titles of the ID3v2, APE and ID3v1 tags, and a null
         // pointer leaves that title out. With all three present the ID3v2 title "two" must win.
         testing::tag_mp3(p, Mp3Tags{"two", "ape", "one"});
       },
       "two"},
      {"ape before id3v1.mp3",
       [](const fs::path& p) {
         testing::write_silent_mp3(p);
         // Without an ID3v2 title the APE tag comes next, ahead of ID3v1.
         testing::tag_mp3(p, Mp3Tags{nullptr, "ape", "one"});
       },
       "ape"},
      {"id3v1 alone.mp3",
       [](const fs::path& p) {
         testing::write_silent_mp3(p);
         testing::tag_mp3(p, Mp3Tags{nullptr, nullptr, "one"});
       },
       "one"},
      {"empty title item.mp3",
       [](const fs::path& p) {
         testing::write_silent_mp3(p);
         // The empty title must come back as an empty string, not as a missing title.
         testing::tag_mp3(p, Mp3Tags{"", nullptr, nullptr, "Art"});
       },
       ""},
      {"no tag.mp3", [](const fs::path& p) { testing::write_silent_mp3(p); }, std::nullopt},
      {"id3v2 before info.wav",
       [](const fs::path& p) {
         testing::write_silent_wav(p);
         // The first text goes into an ID3 tag and the second into the INFO list; the ID3 title is
         // preferred.
         testing::tag_wav(p, "id3", "info");
       },
       "id3"},
      {"info alone.wav",
       [](const fs::path& p) {
         testing::write_silent_wav(p);
         testing::tag_wav(p, nullptr, "info");
       },
       "info"},
  };
  for (const Case& c : cases) {
    const fs::path path = file(c.name);
    c.make(path);
    auto track = read_track_file(platform::path_to_utf8(path));
    ASSERT_TRUE(track.has_value()) << c.name;
    EXPECT_EQ(track->tags.title, c.title) << c.name;
    // The duration comes from the audio and not from the tags, so the untagged file has to report
    // 3 seconds as well.
    EXPECT_EQ(track->tags.duration_secs, std::optional<std::uint64_t>(3)) << c.name;
    // The size is taken after tagging, so it counts the tag's bytes too.
    EXPECT_EQ(track->size, fs::file_size(path)) << c.name;
  }
}

TEST_F(UploadTracksTest, MissingTagsFallBackWhileUnreadableFilesAreStillSent) {
  testing::write_silent_mp3(file("Plain Song.mp3"));
  const std::vector<std::string> crate = {"Crates", "Deep"};

  auto plain =
      read_upload_track(platform::path_to_utf8(file("Plain Song.mp3")), crate, track_paths_);
  ASSERT_TRUE(plain.has_value());
  // Without a title tag the file name minus its extension is used, and a missing artist becomes a
  // fixed placeholder. The album has no fallback and stays without a value.
  EXPECT_EQ(plain->title, "Plain Song");
  EXPECT_EQ(plain->artist, "Desconhecido");
  EXPECT_EQ(plain->album, std::nullopt);
  EXPECT_EQ(plain->duration_secs, std::optional<std::uint64_t>(3));
  EXPECT_EQ(plain->source_path, crate);

  // One format the reader does not know, and one it knows without any audio in the file.
  for (const char* name : {"not audio.avi", "not audio.mp3"}) {
    // The ten bytes of "plain text" are the file size expected below: a file whose audio cannot be
    // read keeps its size and its name as title, and lacks only the duration.
    testing::write_file(file(name), "plain text");
    auto unreadable = read_upload_track(platform::path_to_utf8(file(name)), crate, track_paths_);
    ASSERT_TRUE(unreadable.has_value()) << name;
    EXPECT_EQ(unreadable->title, "not audio") << name;
    EXPECT_EQ(unreadable->duration_secs, std::nullopt) << name;
    EXPECT_EQ(unreadable->file_size, 10u) << name;
  }
}

TEST_F(UploadTracksTest, OnlyRegularFilesThatCanBeFoundAreRead) {
#ifdef _WIN32
  // The skip returns from the whole test body, so the folder, missing and relative paths are not
  // tried on Windows either.
  GTEST_SKIP() << "Windows has no FIFOs";
#endif
  // Opening a FIFO for reading normally blocks until a writer appears, so the reader has to turn
  // it away by its file type. The name ends in ".mp3" so that the extension cannot be the reason.
  ASSERT_TRUE(testing::make_fifo(file("pipe.mp3")));
  fs::create_directories(file("folder.mp3"));
  for (const std::string& track :
       {platform::path_to_utf8(file("pipe.mp3")), platform::path_to_utf8(file("folder.mp3")),
        platform::path_to_utf8(file("gone.mp3")), std::string("relative/a.mp3")}) {
    EXPECT_FALSE(read_upload_track(track, {}, track_paths_).has_value()) << track;
  }
}

TEST_F(UploadTracksTest, ATrackInTwoCratesIsSentTwiceWithEachCratesPath) {
  testing::write_silent_mp3(file("a.mp3"));
  const std::vector<std::string> tracks = {platform::path_to_utf8(file("a.mp3")),
                                           platform::path_to_utf8(file("gone.mp3"))};
  const std::vector<std::string> house = {"House"};
  const std::vector<std::string> techno = {"Techno"};
  // The crate in the middle is empty and must add nothing. The outer two share a list whose second
  // file does not exist, so four listed paths give two collected tracks.
  const std::vector<CrateTracks> crates = {{tracks, house}, {{}, {}}, {tracks, techno}};
  std::vector<LibraryUploadTrack> collected;
  for_each_upload_track(crates, track_paths_,
                        [&](const LibraryUploadTrack& track) { collected.push_back(track); });
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0].source_path, house);
  EXPECT_EQ(collected[1].source_path, techno);
}

TEST_F(UploadTracksTest, TheBodyListsEachTracksKeysInByteOrder) {
  // The values stand in the order of the keys in the expected text: album, artist, duration, size,
  // path, source path, title. The missing album and duration must be written as null, not left
  // out.
  LibraryUploadTrack track{std::nullopt, "Art", std::nullopt, 7, "/m/a.mp3", {"A", "B"}, "T"};
  json::JsonWriter out;
  out.begin_array();
  write_upload_track(out, track);
  EXPECT_EQ(out.end_array().take().text(),
            R"([{"album":null,"artist":"Art","durationSecs":null,"fileSize":7,)"
            R"("path":"/m/a.mp3","sourcePath":["A","B"],"title":"T"}])");
  // An empty library is still a complete object with an empty list.
  EXPECT_EQ(library_upload_body({}, track_paths_), R"({"tracks":[]})");
}

// The tracks as the crates store them, and so they are sent.
TEST_F(UploadTracksTest, TheBodyListsEveryReadableTrackOfEveryCrateInOrder) {
  testing::write_silent_mp3(file("a.mp3"));
  // The byte E9 followed by a dot is not valid UTF-8. The file must still be found, as its size of
  // 4 in the body shows, while both its path and its title carry U+FFFD in place of that byte.
  testing::write_file(file("b \xE9.txt"), "text");
  const auto stored = [this](const char* name) {
    return track_paths_.stored_form(platform::path_to_utf8(file(name)));
  };
  // The missing file is listed after the readable one and must leave no entry behind in the body.
  const std::vector<std::string> house_tracks = {stored("a.mp3"), stored("gone.mp3")};
  const std::vector<std::string> techno_tracks = {stored("b \xE9.txt")};
  const std::vector<std::string> house = {"House"};
  const std::vector<std::string> techno = {"Techno", "Deep"};
  const std::vector<CrateTracks> crates = {{house_tracks, house}, {techno_tracks, techno}};
  // The body carries paths in the crates' stored form, so the expected folder prefix goes through
  // the same conversion instead of using the absolute path.
  const std::string dir = track_paths_.stored_form(platform::path_to_utf8(dir_.path()));
  EXPECT_EQ(library_upload_body(crates, track_paths_),
            R"({"tracks":[{"album":null,"artist":"Desconhecido","durationSecs":3,"fileSize":)" +
                std::to_string(fs::file_size(file("a.mp3"))) + R"(,"path":")" + dir +
                R"(/a.mp3","sourcePath":["House"],"title":"a"},)"
                R"({"album":null,"artist":"Desconhecido","durationSecs":null,"fileSize":4,)"
                R"("path":")" +
                dir + "/b \xEF\xBF\xBD.txt" + R"(","sourcePath":["Techno","Deep"],"title":")" +
                "b \xEF\xBF\xBD" + R"("}]})");
}

}  // namespace
}  // namespace tavix::library
