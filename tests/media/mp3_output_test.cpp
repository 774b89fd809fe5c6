/*
 * A track is followed from its file name to a tagged MP3 on disk. A conversion writes to a
 * ".part.mp3" file beside its destination and ends under a free name, while
 * finalize_soulseek_download_task also clears the download's work folder. Part files are listed in
 * a record that outlives a run, so the tests that add entries create a ScopedDataHome first.
 * Checks that need Python stand last in their tests, so that skipping them loses nothing else.
 */
#include "media/mp3_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "lib/utf8.h"
#include "media/audio_decoder.h"
#include "media/media_fixtures.h"
#include "media/mp3_tags.h"
#include "media/part_file.h"
#include "media/track_file_name.h"
#include "media/work_folder.h"
#include "media/write_errors.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/error_texts.h"
#include "support/files.h"
#include "support/links.h"
#include "support/linux_children.h"
#include "support/part_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tavix::media {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// What a test leaves unchecked where read_tags cannot run.
constexpr const char* kNoTagReader = "the tags are not read by mutagen, in Python: ";

// Call this only after linux_children_missing() has returned null. A failed script is noted but
// does not stop here: output that is not JSON then makes parse throw, which ends the test as a
// failure.
nlohmann::json read_tags(const fs::path& mp3) {
  const auto result = testing::run_program(
      "/usr/bin/python3", {TAVIX_MEDIA_TEST_DIR "/read_tags.py", platform::path_to_utf8(mp3)});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return nlohmann::json::parse(result.out);
}

// Directory order is unspecified, so the names are sorted by their bytes for comparison with a
// fixed list. A blank sorts before a dot, which puts "Band - Song (2).mp3" ahead of "Band -
// Song.part.mp3".
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(platform::path_to_utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Holds a part file as a conversion at work does: open, with its lock taken.
class LiveWriter {
 public:
  // The handle is moved into the member before it is locked, so the lock belongs to the handle
  // that lives as long as this object. Give the object a name in the test: a temporary would be
  // gone at the end of its statement.
  explicit LiveWriter(const fs::path& part) {
    auto opened = platform::open_file(part, platform::OpenMode::kReadWriteCreate);
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return;
    file_ = std::move(*opened);
    auto locked = platform::lock_exclusively(file_, false);
    EXPECT_TRUE(locked && *locked) << part;
  }

 private:
  platform::FileHandle file_;
};

// Stereo, so the default half second is 22050 frames or 44100 samples.
fs::path make_wav(const fs::path& path, double seconds = 0.5) {
  const auto frames = static_cast<std::size_t>(44100 * seconds);
  testing::write_wav(path, 1, 2, 44100, 16, testing::sample_bytes(testing::test_signal(frames, 2)));
  return path;
}

TEST(TrackFileNameTest, NamesAreSanitizedAndTrimmed) {
  // The artist is trimmed at both ends, and a missing or blank one is replaced. The title keeps
  // its leading blanks, but blanks before the extension go, so an empty title leaves "Band -".
  // Each forbidden character turns into one underscore, counted by character and not by byte:
  // \xc2\x85 is a single control character. The explicit length 8 keeps the text after the NUL,
  // where a plain literal would end.
  const struct {
    std::optional<std::string> artist;
    std::string title;
    std::string file_name;
  } cases[] = {
      {std::nullopt, "Song", "Artista desconhecido - Song.mp3"},
      {" \t ", "Song", "Artista desconhecido - Song.mp3"},
      {" DJ X ", "Song", "DJ X - Song.mp3"},
      {"Band", "AC/DC: Live?", "Band - AC_DC_ Live_.mp3"},
      {"Band", "", "Band -.mp3"},
      {"Band", "  Song  ", "Band -   Song.mp3"},
      {"Band", "a\\b*c\"d<e>f|g", "Band - a_b_c_d_e_f_g.mp3"},
      {"Band", std::string("nul\0here", 8), "Band - nul_here.mp3"},
      {"Band", "tab\there\x7f\xc2\x85", "Band - tab_here__.mp3"},
      {"Ban\nd", "100% ../up", "Ban_d - 100% .._up.mp3"},
      {"Zoé", "Ação – ☃", "Zoé - Ação – ☃.mp3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_track_file_name(c.artist, c.title), c.file_name) << c.title;
  }
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A title or artist too long for a file system still saves the track, under a name cut at the
// end of a character: the numbered name and its part file fit too, and ".mp3" stays.
TEST(ConvertDownloadTest, ANameTooLongIsShortenedNeverRefused) {
  const testing::ScopedDataHome data_home;
  testing::TempDir folder;
  const auto source = make_wav(folder.path() / "audio.wav", 0.1);
  const std::string classical =
      "Symphony No. 9 in D minor, Op. 125 'Choral': IV. Presto - Allegro assai - Allegro assai "
      "vivace (alla marcia) - Andante maestoso - Adagio ma non troppo, ma divoto - Allegro "
      "energico, sempre ben marcato - Allegro ma non tanto - Prestissimo (Live)";
  const struct {
    std::string artist;
    std::string title;
  } cases[] = {
      {"Band", repeated("é", 150)},  // 300 bytes, two per character
      {"Band", repeated("☃", 100)},  // three per character
      {"Band", repeated("🎵", 70)},   // four per character, two UTF-16 units
      {repeated("é", 150), "Song"},  // the artist alone is too long
      {"Wiener Philharmoniker", classical},
      {"Band", repeated("a", 231) + "   tail"},  // the cut falls on blanks: none is kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.substr(0, 20));
    const std::string name = build_track_file_name(c.artist, c.title);
    EXPECT_TRUE(name.ends_with(".mp3")) << name;
    // Fails if the cut lands inside a character of several bytes.
    EXPECT_TRUE(is_valid_utf8(name)) << name;
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(trim_white_space(stem), stem) << "no blank before the extension";
    // rfind from position 0 asks whether the full name starts with the stem: shortening may take
    // text off the end but change nothing before it.
    EXPECT_EQ(sanitize_file_name(c.artist + " - " + c.title).rfind(stem, 0), 0u) << name;
    // The longest suffix, with the largest 32-bit number, takes 22 bytes, which leaves 233 of the
    // 255 that common file systems allow for a name. After "Band - " (7 bytes) that is room for
    // 113 two-byte characters.
    EXPECT_LE(stem.size() + std::string(" (4294967295).part.mp3").size(), 255u) << name;

    // The address difference is the case's index, so each case gets a folder of its own ("dest 0",
    // "dest 1") and starts with its names free.
    const auto dest =
        folder.path() / platform::path_from_utf8("dest " + std::to_string(&c - cases));
    fs::create_directory(dest);
    // The same track is converted twice. The second time the plain name is taken, so the shortened
    // stem has to carry a number as well.
    for (const char* suffix : {".mp3", " (2).mp3"}) {
      auto converted = convert_download_to_mp3(source, dest, c.artist, c.title, 128);
      ASSERT_TRUE(converted) << converted.error();
      EXPECT_EQ(converted->path, dest / platform::path_from_utf8(stem + suffix));
    }
  }
  // A name that fits keeps every character.
  const std::string fits = repeated("é", 100);
  // 207 bytes before the extension, still below the limit.
  EXPECT_EQ(build_track_file_name(std::string("Band"), fits), "Band - " + fits + ".mp3");
}

TEST(TrackFileNameTest, TakenNamesAreSkippedWithoutFollowingLinks) {
  testing::TempDir folder;
  const auto& dir = folder.path();
  EXPECT_EQ(unique_destination_path(dir, "Band - Song.mp3"), dir / "Band - Song.mp3");
  write_file(dir / "Band - Song.mp3", "x");
  // A folder takes a name just as a file does, so the search moves on to (3).
  fs::create_directory(dir / "Band - Song (2).mp3");
  EXPECT_EQ(unique_destination_path(dir, "Band - Song.mp3"), dir / "Band - Song (3).mp3");
  // The part name is derived from the text of the path alone: no such file exists here, and the
  // number stays in front of ".part.mp3".
  EXPECT_EQ(part_path_for(dir / "Band - Song (4).mp3"), dir / "Band - Song (4).part.mp3");
  // The link's target does not exist. A check that followed links would call the name free, and
  // writing there could create a file somewhere else; the link itself has to count as taken.
  if (auto why = testing::make_link(dir / "nowhere", dir / "Band - Song (3).mp3")) {
    GTEST_SKIP() << *why;
  }
  EXPECT_EQ(unique_destination_path(dir, "Band - Song.mp3"), dir / "Band - Song (4).mp3");
}

TEST(ConvertDownloadTest, WritesATaggedMp3UnderAFreeNameEachTime) {
  testing::TempDir folder;
  const auto source = make_wav(folder.path() / "audio.wav");
  const auto dest = folder.path() / "dest";
  fs::create_directory(dest);
  // A part file of the first name whose writer is at work: it is neither reused nor touched.
  write_file(dest / "Band - Song.part.mp3", "other");
  // The file must exist with its content before the lock is taken, and the lock lasts to the end
  // of the test, over both conversions.
  const LiveWriter writer(dest / "Band - Song.part.mp3");

  auto first = convert_download_to_mp3(source, dest, std::string(" Band "), "Song", 192);
  ASSERT_TRUE(first) << first.error();
  // The plain name is free, but its part file is in use, so the whole conversion moves on to the
  // next number.
  EXPECT_EQ(first->path, dest / "Band - Song (2).mp3");
  EXPECT_EQ(first->bitrate_kbps, 192u);
  auto second = convert_download_to_mp3(source, dest, std::string("Band"), "Song", 192);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->path, dest / "Band - Song (3).mp3");
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"Band - Song (2).mp3", "Band - Song (3).mp3",
                                                      "Band - Song.part.mp3"}));
  EXPECT_EQ(read_file(dest / "Band - Song.part.mp3"), "other");
  EXPECT_TRUE(fs::exists(source));
  auto decoded = decode_audio_file(first->path);
  ASSERT_TRUE(decoded) << decoded.error();
  // 22050 frames in two channels: the MP3 decodes to exactly the length of the source.
  EXPECT_EQ(decoded->samples.size(), 44100u / 2 * 2);
  // The length 4 is explicit so that exactly the tag's mark and its major version byte are
  // compared.
  EXPECT_EQ(read_file(first->path).substr(0, 4), std::string("ID3\x04", 4));

  if (const char* why = testing::linux_children_missing()) GTEST_SKIP() << kNoTagReader << why;
  const auto tags = read_tags(first->path);
  EXPECT_EQ(tags["version"], nlohmann::json({2, 4, 0}));
  EXPECT_EQ(tags["frames"]["TIT2"], nlohmann::json({"Song"}));
  // The tag keeps the artist as it was given, blanks included, although the file name was trimmed.
  EXPECT_EQ(tags["frames"]["TPE1"], nlohmann::json({" Band "}));
}

// A killed or failed conversion leaves its part file, recorded; the next conversion removes
// every recorded one whose writer is gone, in whatever folder it lies, and takes the plain name
// again. A file by our name that we did not make (a DJ's own, or one that replaced ours) is
// never touched.
TEST(ConvertDownloadTest, StalePartFilesAreRemovedAndTheirNamesFreeAgain) {
  const testing::ScopedDataHome data_home;
  testing::TempDir folder;
  const auto source = make_wav(folder.path() / "audio.wav", 0.2);
  const auto dest = folder.path() / "dest";
  const auto earlier = folder.path() / "earlier";
  // All five are recorded as ours. Below, one gets a live writer and one is replaced by another
  // file, which leaves three that may be removed.
  for (const auto& stale : {dest / "Band - Song.part.mp3", dest / "Other - Tune (2).part.mp3",
                            earlier / "Old - One.part.mp3", dest / "Live - Take.part.mp3",
                            dest / "Replaced.part.mp3"}) {
    write_file(stale, "killed while encoding");
    // Recorded after it is written: an entry stands for this very file and not merely for its
    // name, which the replaced file below depends on.
    testing::record_part_file(stale);
  }
  const LiveWriter writer(dest / "Live - Take.part.mp3");
  // Kept alive by a second name, so that the file taking its name cannot reuse its number.
  fs::create_hard_link(dest / "Replaced.part.mp3", folder.path() / "ours, kept");
  fs::remove(dest / "Replaced.part.mp3");
  write_file(dest / "Replaced.part.mp3", "the DJ's, under the name ours had");
  // From here on nothing is recorded. These names resemble ours to a varying degree, and a sweep
  // that went by name patterns could take some of them.
  write_file(dest / "Mine.part.mp3", "the DJ's own");
  fs::create_directory(dest / "Folder.part.mp3");
  write_file(dest / "Song.part.mp3.txt", "another name");
  write_file(dest / ".part.mp3", "no stem");

  auto converted = convert_download_to_mp3(source, dest, std::string("Band"), "Song", 128);
  ASSERT_TRUE(converted) << converted.error();
  // Getting the plain name shows that the stale part file was cleared before the name was chosen;
  // otherwise this would be (2).
  EXPECT_EQ(converted->path, dest / "Band - Song.mp3");
  EXPECT_EQ(names_in(dest),
            (std::vector<std::string>{".part.mp3", "Band - Song.mp3", "Folder.part.mp3",
                                      "Live - Take.part.mp3", "Mine.part.mp3", "Replaced.part.mp3",
                                      "Song.part.mp3.txt"}));
  // This folder is not the destination, so the sweep must have followed the record and not just
  // looked around where it was writing.
  EXPECT_TRUE(names_in(earlier).empty());
  EXPECT_EQ(read_file(dest / "Live - Take.part.mp3"), "killed while encoding");
  EXPECT_EQ(read_file(dest / "Mine.part.mp3"), "the DJ's own");

  // Only the live writer's file is still recorded.
  auto record = PartFileRecord::of_this_user();
  ASSERT_TRUE(record);
  auto entries = record->entries();
  ASSERT_TRUE(entries) << entries.error();
  // Entries are dropped for the removed files and also for the replaced one, whose file stays.
  // Otherwise each later sweep would meet that entry again.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->front().path, dest / "Live - Take.part.mp3");
}

// What a killed run left in a folder that no later download goes to is removed at start.
TEST(ConvertDownloadTest, TheStartSweepsEveryFolderOursWroteTo) {
  const testing::ScopedDataHome data_home;
  testing::TempDir folder;
  const auto earlier = folder.path() / "earlier";
  write_file(earlier / "Band - Song.part.mp3", "killed while encoding");
  testing::record_part_file(earlier / "Band - Song.part.mp3");
  write_file(earlier / "Mine.part.mp3", "the DJ's own");
  // No conversion takes place here: the sweep works by itself, from the record alone.
  remove_stale_part_files();
  EXPECT_EQ(names_in(earlier), std::vector<std::string>{"Mine.part.mp3"});
}

// A link by a part file's name is not ours: the sweep neither removes it nor what it leads to.
TEST(ConvertDownloadTest, APartFileNameOnALinkIsNeitherFollowedNorRemoved) {
  const testing::ScopedDataHome data_home;
  testing::TempDir folder;
  const auto source = make_wav(folder.path() / "audio.wav", 0.2);
  const auto dest = folder.path() / "dest";
  write_file(dest / "Band - Song.part.mp3", "killed while encoding");
  testing::record_part_file(dest / "Band - Song.part.mp3");
  // The link's target lies outside the destination, so its content can show afterwards whether the
  // link was followed.
  write_file(folder.path() / "elsewhere.mp3", "not ours to delete");
  if (auto why = testing::make_link(folder.path() / "elsewhere.mp3", dest / "Link.part.mp3")) {
    GTEST_SKIP() << *why;
  }
  // Even in the record (a link put where ours was), it is neither followed nor removed.
  testing::record_part_file(dest / "Link.part.mp3");

  auto converted = convert_download_to_mp3(source, dest, std::string("Band"), "Song", 128);
  ASSERT_TRUE(converted) << converted.error();
  EXPECT_EQ(converted->path, dest / "Band - Song.mp3");
  // The stale regular file is gone, which proves that the sweep did run and passed over the link
  // on purpose.
  EXPECT_EQ(names_in(dest), (std::vector<std::string>{"Band - Song.mp3", "Link.part.mp3"}));
  EXPECT_EQ(read_file(folder.path() / "elsewhere.mp3"), "not ours to delete");
}

TEST(ConvertDownloadTest, TagsWithEmptyTitleAndNoArtist) {
  testing::TempDir folder;
  const auto source = make_wav(folder.path() / "audio.wav", 0.2);
  std::vector<fs::path> converted_paths;
  // No artist and a blank artist must end the same way, so the second conversion meets the first
  // one's name and gets the number 2.
  for (const auto& artist : {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    auto converted = convert_download_to_mp3(source, folder.path(), artist, "", 128);
    ASSERT_TRUE(converted) << converted.error();
    converted_paths.push_back(converted->path);
  }
  EXPECT_TRUE(fs::exists(folder.path() / "Artista desconhecido -.mp3"));
  // The blank before the number comes from the suffix: the trimmed stem ends in the dash.
  EXPECT_TRUE(fs::exists(folder.path() / "Artista desconhecido - (2).mp3"));

  if (const char* why = testing::linux_children_missing()) GTEST_SKIP() << kNoTagReader << why;
  for (const auto& path : converted_paths) {
    const auto tags = read_tags(path);
    // An empty title is still written: one text frame holding only its encoding byte.
    EXPECT_EQ(tags["raw"], nlohmann::json::parse(R"([["TIT2", 1]])"));
  }
}

TEST(ConvertDownloadTest, FailuresLeaveNothingNew) {
  testing::TempDir folder;
  write_file(folder.path() / "work" / "audio.m4a", "not audio");
  const auto dest = folder.path() / "dest";
  fs::create_directory(dest);
  auto converted =
      convert_download_to_mp3(folder.path() / "work" / "audio.m4a", dest, std::nullopt, "T", 128);
  ASSERT_FALSE(converted);
  // Just the start is compared, because the rest of the message is detail added after it.
  EXPECT_EQ(converted.error().rfind("Formato de áudio não reconhecido: ", 0), 0u);
  EXPECT_TRUE(names_in(dest).empty());

  // The source is valid this time, so the missing destination folder is the one thing left to
  // fail.
  auto missing_dest = convert_download_to_mp3(make_wav(folder.path() / "a.wav", 0.1),
                                              folder.path() / "gone", std::nullopt, "T", 128);
  ASSERT_FALSE(missing_dest);
  EXPECT_EQ(missing_dest.error(), testing::missing_folder_text());
}

// A failed write says in Portuguese what the DJ can act on (room, a read-only disk, the right
// to write), where it went, and then the system's words; anything else is the system's alone.
TEST(WriteErrorsTest, CausesTheDjCanActOnAreSaid) {
  // The cause is the same in both texts and just the place differs. ENOENT has no sentence of its
  // own, which pins the fallback to the plain system text.
  const struct {
    int error_number;
    std::string destination;
    std::string temporary;
  } cases[] = {
      {ENOSPC, "Sem espaço livre no disco de destino: ", "Sem espaço livre na pasta temporária: "},
      {EROFS, "A pasta de destino está num disco somente leitura: ",
       "A pasta temporária está num disco somente leitura: "},
      {EACCES, "Sem permissão para gravar na pasta de destino: ",
       "Sem permissão para gravar na pasta temporária: "},
      {ENOENT, "", ""},
  };
  for (const auto& c : cases) {
    const std::string system = platform::os_error_text(c.error_number);
    EXPECT_EQ(destination_error_text(c.error_number), c.destination + system);
    EXPECT_EQ(temporary_folder_error_text(c.error_number), c.temporary + system);
  }
}

TEST(Mp3TagsTest, AnId3v1OnlyFileGainsId3v2AndKeepsIts128Bytes) {
  testing::TempDir folder;
  testing::write_mp3(folder.path() / "old.mp3", 128, 0.2);
  // An ID3v1 tag is a block of exactly 128 bytes at the end of the file that starts with "TAG".
  // Resizing fills the unused fields with zeros.
  std::string id3v1 = "TAGOld title";
  id3v1.resize(128, '\0');
  write_file(folder.path() / "old.mp3", read_file(folder.path() / "old.mp3") + id3v1);
  const std::string before = read_file(folder.path() / "old.mp3");
  ASSERT_TRUE(write_mp3_tags(folder.path() / "old.mp3", std::string("Band"), "New"));
  const std::string after = read_file(folder.path() / "old.mp3");
  // The new tag goes in front and makes the file longer, so the old block is found by counting
  // back from each file's own end.
  EXPECT_EQ(after.substr(after.size() - 128), before.substr(before.size() - 128));
  if (const char* why = testing::linux_children_missing()) GTEST_SKIP() << kNoTagReader << why;
  // The new title appears alone: the one in the ID3v1 block is neither merged in nor preferred.
  EXPECT_EQ(read_tags(folder.path() / "old.mp3")["frames"],
            nlohmann::json({{"TIT2", {"New"}}, {"TPE1", {"Band"}}}));
}

// The work folder and the destination lie side by side under one temporary root, so removing the
// first cannot take the finished track with it. Each test gets a new object and therefore new
// folders.
class SoulseekFinalizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = root_.path() / "tavix-slskd-1-2";
    dest_ = root_.path() / "dest";
    fs::create_directories(work_);
    fs::create_directories(dest_);
  }
  testing::TempDir root_;
  fs::path work_;
  fs::path dest_;
};

TEST_F(SoulseekFinalizeTest, AnMp3IsCopiedByteForByteThenTheWorkFolderGoes) {
  // The extension is in capitals on purpose: the file must still be treated as an MP3 and copied,
  // where encoding it again would change the audio bytes.
  const auto source = testing::write_mp3(work_ / "Track.MP3", 128, 0.3);
  const std::string audio = read_file(source);
  auto final_path =
      finalize_soulseek_download_task(source, dest_, std::string("Band"), "Song", work_);
  ASSERT_TRUE(final_path) << final_path.error();
  EXPECT_EQ(*final_path, dest_ / "Band - Song.mp3");
  const std::string written = read_file(*final_path);
  // Must stop the test when it fails, because the unsigned subtraction below would wrap to a huge
  // offset.
  ASSERT_GE(written.size(), audio.size());
  EXPECT_EQ(written.substr(written.size() - audio.size()), audio);  // after the new ID3v2 tag
  EXPECT_FALSE(fs::exists(work_));
}

TEST_F(SoulseekFinalizeTest, OtherFormatsAreEncodedAt320) {
  const struct {
    const char* name;
    const char* codec;  // for the ffmpeg program; none: a WAVE file written here
    const char* container;
  } cases[] = {
      {"track.wav", nullptr, nullptr},
      {"track.flac", "flac", "flac"},
      {"track.m4a", "aac", "mp4"},
      {"track", "flac", "flac"},
  };
  // The WAVE case comes first because it needs no outside program: the skip further down ends the
  // whole test, not just one round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before removed the work folder, so it has to be made again.
    fs::create_directories(work_);
    const auto source = work_ / platform::path_from_utf8(c.name);
    if (c.codec == nullptr) {
      make_wav(source, 0.3);
    } else {
      if (const char* why = testing::linux_children_missing()) {
        GTEST_SKIP() << c.name << " comes from ffmpeg: " << why;
      }
      // The container is named outright because the file "track" has no extension from which
      // ffmpeg could choose one.
      testing::make_tone(source, {"-c:a", c.codec, "-f", c.container}, 2, 44100, 0.3);
    }
    auto final_path = finalize_soulseek_download_task(source, dest_, std::nullopt, c.name, work_);
    ASSERT_TRUE(final_path) << final_path.error();
    const std::string mp3 = read_file(*final_path);
    // The first two bytes of an MPEG-1 layer III frame without a checksum. Searching for them
    // steps over the ID3v2 tag, whose UTF-8 text cannot contain either byte.
    const auto header = mp3.find("\xff\xfb");
    ASSERT_NE(header, std::string::npos);
    // The upper half of the third header byte is the bitrate index: 0xE0 >> 4 is 14. Without the
    // unsigned cast, a signed char would be negative and give -2.
    EXPECT_EQ(static_cast<unsigned char>(mp3[header + 2]) >> 4, 14);  // 320 kbit/s
    EXPECT_FALSE(fs::exists(work_));
  }
}

TEST_F(SoulseekFinalizeTest, AnUnreadableMp3FailsAndStillCleansUp) {
  // The extension says MP3, so the file takes the path that copies and tags. The failure then
  // comes from reading the audio, and no copy may stay in the destination.
  write_file(work_ / "sub" / "fake.mp3", "plain text, not MPEG audio");
  auto final_path = finalize_soulseek_download_task(work_ / "sub" / "fake.mp3", dest_,
                                                    std::string("Band"), "Song", work_);
  ASSERT_FALSE(final_path);
  EXPECT_EQ(final_path.error().rfind("Falha ao ler MP3 para gravar tags: ", 0), 0u)
      << final_path.error();
  EXPECT_TRUE(names_in(dest_).empty());
  EXPECT_FALSE(fs::exists(work_ / "sub"));
}

TEST_F(SoulseekFinalizeTest, NothingOutsideTheWorkFolderIsRemoved) {
  const auto elsewhere = root_.path() / "slskd-downloads" / "Album";
  fs::create_directories(elsewhere);
  // A neighbour of the source, which shows that the folder around the track is left alone as well
  // as the track.
  make_wav(elsewhere / "other.wav", 0.1);
  const auto source = make_wav(elsewhere / "track.wav", 0.1);
  // A lambda that returns void, so ASSERT can be used inside; a failure there leaves the lambda,
  // and the test continues with its next line.
  auto finalize_keeps_elsewhere = [&](const fs::path& path) {
    auto final_path = finalize_soulseek_download_task(path, dest_, std::nullopt, "Song", work_);
    ASSERT_TRUE(final_path) << final_path.error();
    EXPECT_TRUE(fs::exists(elsewhere / "other.wav"));
    EXPECT_TRUE(fs::exists(source));
  };
  finalize_keeps_elsewhere(source);
  // Through a link into the work folder, too: real paths decide.
  if (auto why = testing::make_link(elsewhere, work_ / "link", true)) GTEST_SKIP() << *why;
  finalize_keeps_elsewhere(work_ / "link" / "track.wav");
}

TEST(WorkFolderTest, IsPrivateUniqueAndRemovedWithItsContent) {
  testing::TempDir tmp;
  tavix::testing::set_env(tavix::testing::kTempFolderVariable, tmp.path());
  const std::string prefix = WorkFolder::prefix_for("tavix-yt-");
  auto first = WorkFolder::create(prefix);
  auto second = WorkFolder::create(prefix);
  // The variable holds for the whole process, so it is unset before the first ASSERT: a failure
  // that returned early would leave later tests with a temporary folder that is gone.
  tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // Both folders share a prefix and a parent and exist at the same time, so the difference has to
  // come from the part of the name after the prefix.
  EXPECT_NE(first->path(), second->path());
  EXPECT_EQ(first->path().parent_path(), tmp.path());
  EXPECT_EQ(platform::path_to_utf8(first->path().filename()).rfind(prefix, 0), 0u);
#ifndef _WIN32  // a Windows folder has an access list, not a mode
  EXPECT_EQ(static_cast<unsigned>(fs::status(first->path()).permissions()) & 0777, 0700u);
#endif
  // The path is copied first, because `first` gives up the folder in the move below. The moved-to
  // object dies at its closing brace, and that is what removes the folder.
  const auto kept = first->path();
  // A file one level down makes the removal prove itself on a folder that is not empty.
  write_file(kept / "a" / "audio.m4a", "x");
  { auto moved = std::move(*first); }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace tavix::media
