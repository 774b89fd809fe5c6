// A music folder and its "_Serato_" folder on one mounted drive, as on a USB stick: the crates
// store each track relative to the drive, crates written with whole paths are rewritten once,
// the recorded references keep matching, the upload finds every track, and a crate edit takes
// a track as the preview shows it.
#include <gtest/gtest.h>

#include "library/upload_tracks.h"
#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_encoder.h"
#include "serato/crate_reader.h"
#include "support/files.h"
#include "support/lettered_drive.h"
#include "support/mounted_drive.h"
#include "sync/apply_crate_changes.h"
#include "sync/sync_apply.h"
#include "sync/sync_plan.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;
using Tracks = std::vector<std::string>;

// Runs real syncs and crate edits on a small music tree on a mounted drive, then reads back the
// crate files, the recorded references and what the upload would send. Requests carry whole paths
// made from the mount point, while the expected tracks start at the drive's root, as
// "Music/House/a.mp3" does. The host's upload callback keeps the plan and its TrackPaths in the
// fixture, and sent() replays them, so it shows something only after an applied sync. A derived
// fixture mounts a second drive with clashing tracks, and a separate one puts the music and the
// Serato folder on different drive letters.
class DriveSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from this function only, so a SetUp that calls this one has to check
    // IsSkipped() before it goes on.
    if (!drive_.mounted()) GTEST_SKIP() << drive_.skip_reason();
    // The three files differ in size (4, 2 and 1 bytes), so a size in sent() tells which file was
    // really read.
    write_file(music() / "House" / "a.mp3", "aaaa");
    write_file(music() / "House" / "b.mp3", "bb");
    write_file(music() / "Techno" / "c.mp3", "c");
    fs::create_directories(serato());
  }

  fs::path music() const { return drive_.root() / "Music"; }
  fs::path serato() const { return drive_.root() / "_Serato_"; }
  fs::path crate_file(const std::string& name) const {
    return serato() / "Subcrates" / platform::path_from_utf8(name);
  }
  // Takes a path below the music folder, not below the drive: "House/a.mp3" becomes the mount
  // point followed by "Music/House/a.mp3".
  std::string whole(const std::string& relative) const {
    return platform::path_to_utf8(music() / platform::path_from_utf8(relative));
  }
  SyncRequest request() const {
    return SyncRequest{platform::path_to_utf8(music()), platform::path_to_utf8(serato()), true};
  }
  SyncHost host() {
    // The callback writes into this fixture, so the host must not outlive the test. A later upload
    // replaces what an earlier one left.
    return SyncHost{{}, [this](SyncPreview plan, serato::TrackPaths track_paths) {
                      uploaded_ = std::move(plan);
                      upload_paths_ = std::move(track_paths);
                    }};
  }
  serato::CrateReferenceMap references() const {
    auto loaded = serato::load_crate_references(serato());
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is recorded
    // here and an empty map goes back to the caller. crate_tracks() does the same with an empty
    // list.
    EXPECT_TRUE(loaded.ok());
    return loaded ? loaded->references : serato::CrateReferenceMap{};
  }
  Tracks crate_tracks(const std::string& name) const {
    auto crate = serato::read_crate(crate_file(name));
    EXPECT_TRUE(crate.ok()) << name;
    return crate ? crate->tracks : Tracks{};
  }

  // The drive as this program left it before: crates with whole paths, both managed, and one
  // crate with references in both forms.
  void write_crates_with_whole_paths() {
    fs::create_directories(serato() / "Subcrates");
    ASSERT_TRUE(serato::write_default_crate(Tracks{whole("House/a.mp3"), whole("House/b.mp3")},
                                            crate_file("House.crate")));
    // House/a.mp3 lies outside this crate's source folder, Techno, so after a sync it can stay in
    // the crate only through the references recorded below.
    ASSERT_TRUE(serato::write_default_crate(Tracks{whole("Techno/c.mp3"), whole("House/a.mp3")},
                                            crate_file("Techno.crate")));
    write_file(serato() / "Tavix" / "managed_crates.json",
               R"({"managed_crates": {"House.crate": {"source_path": ["House"]},)"
               R"( "Techno.crate": {"source_path": ["Techno"]}}})");
    // One reference is a whole path and the other is already relative to the drive. Both must end
    // up in the crate in the same relative form.
    write_file(serato() / "Tavix" / "crate_references.json",
               R"({"references": {"Techno.crate": [")" + whole("House/a.mp3") +
                   R"(", "Music/House/b.mp3"]}})");
  }

  // What the upload of the last applied sync sends: each track with its size.
  std::vector<std::pair<std::string, std::uint64_t>> sent() const {
    std::vector<library::CrateTracks> crates;
    // Without an upload there is nothing to replay, and the empty list makes the caller's
    // comparison fail instead of reading an empty optional.
    if (!uploaded_ || !upload_paths_) return {};
    for (const CrateChange& change : uploaded_->changes) {
      // The full track list after the change is passed on, not just the added tracks, so tracks
      // that were already in a crate are sent too.
      crates.push_back({change.tracks_after, change.source_path});
    }
    std::vector<std::pair<std::string, std::uint64_t>> sent;
    library::for_each_upload_track(crates, *upload_paths_,
                                   [&sent](const library::LibraryUploadTrack& track) {
                                     // The size comes with the track the upload found, so
                                     // comparing it checks the file behind the path as well as the
                                     // path's text.
                                     sent.emplace_back(track.path, track.file_size);
                                   });
    return sent;
  }

  testing::MountedDrive drive_{"DJ USB"};
  std::optional<SyncPreview> uploaded_;
  std::optional<serato::TrackPaths> upload_paths_;
};

TEST_F(DriveSyncTest, CratesWithWholePathsAreRewrittenOnceRelativeToTheDrive) {
  write_crates_with_whole_paths();
  // Read before the sync replaces the file, to be compared with the backup copy afterwards.
  const std::string old_house = read_file(crate_file("House.crate"));

  auto first = run_sync(host(), request());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->updated, 2u);
  EXPECT_EQ(first->unchanged, 0u);
  ASSERT_TRUE(first->backup_dir.has_value());
  EXPECT_EQ(read_file(platform::path_from_utf8(*first->backup_dir) / "Subcrates" / "House.crate"),
            old_house);
  EXPECT_EQ(crate_tracks("House.crate"), (Tracks{"Music/House/a.mp3", "Music/House/b.mp3"}));
  // The folder's own track comes first, then the references in their recorded order: a.mp3 from
  // its whole path, b.mp3 from its relative one.
  EXPECT_EQ(crate_tracks("Techno.crate"),
            (Tracks{"Music/Techno/c.mp3", "Music/House/a.mp3", "Music/House/b.mp3"}));

  // The second run must leave these exact bytes. If whole and relative forms still counted as
  // different, every sync would rewrite the crates and make another backup.
  const std::string new_house = read_file(crate_file("House.crate"));
  auto second = run_sync(host(), request());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second->updated, 0u);
  EXPECT_EQ(second->unchanged, 2u);
  EXPECT_EQ(second->backup_dir, std::nullopt);
  EXPECT_EQ(read_file(crate_file("House.crate")), new_house);
}

TEST_F(DriveSyncTest, TheUploadReadsEveryTrackItStoresRelativeToTheDrive) {
  auto synced = run_sync(host(), request());
  ASSERT_TRUE(synced.ok()) << synced.error();
  ASSERT_TRUE(uploaded_.has_value());
  // The paths keep their stored form while the sizes come from the files, so each relative path
  // was resolved against the mounted drive.
  EXPECT_EQ(sent(),
            (std::vector<std::pair<std::string, std::uint64_t>>{
                {"Music/House/a.mp3", 4}, {"Music/House/b.mp3", 2}, {"Music/Techno/c.mp3", 1}}));
}

TEST_F(DriveSyncTest, ACrateEditTakesATrackAsThePreviewShowsIt) {
  auto synced = run_sync(host(), request());
  ASSERT_TRUE(synced.ok()) << synced.error();
  // The track is given as the preview lists it, relative to the drive, and not as a whole path.
  // The empty list before it means that no folder is moved.
  ApplyCrateChangesRequest edit{request(), {}, {{"Music/Techno/c.mp3", "House.crate"}}};
  auto result = apply_crate_changes(host(), edit);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->updated, 1u);
  EXPECT_EQ(crate_tracks("House.crate"),
            (Tracks{"Music/House/a.mp3", "Music/House/b.mp3", "Music/Techno/c.mp3"}));
  // Recorded in its stored form, so the record holds wherever the drive is mounted next.
  EXPECT_EQ(references().at("House.crate"), Tracks{"Music/Techno/c.mp3"});

  // It follows its folder like a reference by whole path does.
  ApplyCrateChangesRequest rename{request(), {{whole("Techno"), whole("Tech House")}}, {}};
  // The operation names whole paths while the record is relative, so the two must be matched
  // across forms for "Music/Techno/c.mp3" to become "Music/Tech House/c.mp3".
  auto renamed = apply_crate_changes(host(), rename);
  ASSERT_TRUE(renamed.ok()) << renamed.error();
  EXPECT_EQ(references().at("House.crate"), Tracks{"Music/Tech House/c.mp3"});
  EXPECT_EQ(crate_tracks("House.crate"),
            (Tracks{"Music/House/a.mp3", "Music/House/b.mp3", "Music/Tech House/c.mp3"}));

  // A relative path is accepted only when it leads to a track on the drive. This one leads to
  // none, so it is refused like any other path that is not absolute.
  ApplyCrateChangesRequest nowhere{request(), {}, {{"Music/Techno/gone.mp3", "House.crate"}}};
  auto refused = apply_crate_changes(host(), nowhere);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Não foi possível adicionar a referência 'Music/Techno/gone.mp3' à crate "
            "'House.crate': o caminho da faixa não é absoluto.");
}

// A backup copy of the drive, mounted after it, holds the same music and more: what the
// drive's own crates hold and send is found on the drive alone.
class TwoDriveSyncTest : public DriveSyncTest {
 protected:
  void SetUp() override {
    DriveSyncTest::SetUp();
    // A skip in the base SetUp returns only to this point. Without this check the backup would be
    // filled although the test is already skipped.
    if (IsSkipped()) return;
    if (!backup_.mounted()) GTEST_SKIP() << backup_.skip_reason();
    // Same relative path as on the drive but 14 bytes instead of 4, so a lookup that strays to the
    // backup shows up as a wrong size in sent().
    write_file(backup_.root() / "Music" / "House" / "a.mp3", "the backup's a");
    // Only the backup holds this track, so any crate that lists it was resolved on the wrong
    // drive.
    write_file(backup_.root() / "Music" / "Techno" / "d.mp3", "d");
    fs::create_directories(backup_.root() / "_Serato_");
  }

  // Members of the base class are built first, which is what makes this drive the later mount.
  testing::MountedDrive backup_{"DJ USB backup"};
};

TEST_F(TwoDriveSyncTest, TheDrivesCratesAndUploadFindTheirTracksOnTheDriveAlone) {
  fs::create_directories(serato() / "Tavix");
  // The reference that cannot be found comes first, so the test also shows that dropping it does
  // not lose the one after it.
  write_file(serato() / "Tavix" / "crate_references.json",
             R"({"references": {"House.crate": ["Music/Techno/d.mp3", "Music/Techno/c.mp3"]}})");
  auto synced = run_sync(host(), request());
  ASSERT_TRUE(synced.ok()) << synced.error();
  // The reference to a track the drive does not hold names nothing here.
  EXPECT_EQ(crate_tracks("House.crate"),
            (Tracks{"Music/House/a.mp3", "Music/House/b.mp3", "Music/Techno/c.mp3"}));
  // c.mp3 is sent twice, once for House through its reference and once for Techno as the folder's
  // own track. The upload does not merge tracks across crates.
  EXPECT_EQ(sent(),
            (std::vector<std::pair<std::string, std::uint64_t>>{{"Music/House/a.mp3", 4},
                                                                {"Music/House/b.mp3", 2},
                                                                {"Music/Techno/c.mp3", 1},
                                                                {"Music/Techno/c.mp3", 1}}));

  // The same path that a sync passes over when it is already recorded is an error when an edit
  // asks to add it.
  ApplyCrateChangesRequest edit{request(), {}, {{"Music/Techno/d.mp3", "House.crate"}}};
  auto refused = apply_crate_changes(host(), edit);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Não foi possível adicionar a referência 'Music/Techno/d.mp3' à crate "
            "'House.crate': o caminho da faixa não é absoluto.");
}

// Music on another drive than the Serato folder, by letter (M:\Músicas, S:\_Serato_): the
// crates store a track without its letter and Serato looks for it on its own folder's drive,
// so every crate would point at nothing there.
class LetteredDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const testing::LetteredDriveFolder* drive : {&m_, &s_}) {
      if (!drive->ready()) GTEST_SKIP() << drive->skip_reason();
    }
    // Both drives get the same music and a Serato folder, so the refusal can be tested in either
    // direction.
    for (const fs::path& folder : {m_.path(), s_.path()}) {
      write_file(folder / platform::path_from_utf8("Músicas/Forró/Asa Branca.mp3"), "mp3");
      fs::create_directories(folder / "_Serato_");
    }
  }
  static std::string text(const fs::path& path) { return platform::path_to_utf8(path); }

  testing::LetteredDriveFolder m_{"M:"};
  testing::LetteredDriveFolder s_{"S:"};
};

TEST_F(LetteredDrivesTest, MusicOnAnotherDriveIsRefusedNamingTheDriveToChoose) {
  // The music drive's letter appears twice, first as the place of the music and last as the drive
  // whose _Serato_ folder should be chosen.
  const auto refusal = [](const char* music, const char* serato) {
    return std::string("A pasta de músicas está na unidade ") + music +
           " e a pasta do Serato na unidade " + serato +
           ". O Serato só encontra as faixas de uma unidade pela pasta _Serato_ dessa unidade: "
           "escolha a pasta _Serato_ da unidade " +
           music + ".";
  };
  struct Case {
    fs::path music_drive;
    fs::path serato_drive;
    std::string error;
  };
  // The second case swaps the roles, so the text has to follow where the music is and not a fixed
  // letter.
  for (const Case& c : std::vector<Case>{{m_.path(), s_.path(), refusal("M:", "S:")},
                                         {s_.path(), m_.path(), refusal("S:", "M:")}}) {
    const fs::path music = c.music_drive / platform::path_from_utf8("Músicas");
    const fs::path serato = c.serato_drive / "_Serato_";
    SCOPED_TRACE(text(music) + " with " + text(serato));
    const SyncRequest request{text(music), text(serato), true};

    // The preview, the sync and the edit must all refuse with the same text.
    auto preview = plan_sync(music, serato, true);
    ASSERT_FALSE(preview.ok());
    EXPECT_EQ(preview.error(), c.error);
    auto synced = run_sync(SyncHost{}, request);
    ASSERT_FALSE(synced.ok());
    EXPECT_EQ(synced.error(), c.error);
    // An edit is refused before any folder moves.
    const std::string forro = text(music / platform::path_from_utf8("Forró"));
    auto edited = apply_crate_changes(SyncHost{}, {request, {{forro, forro + " Pé de Serra"}}, {}});
    ASSERT_FALSE(edited.ok());
    EXPECT_EQ(edited.error(), c.error);
    EXPECT_TRUE(fs::exists(platform::path_from_utf8(forro)));
    // SetUp does not create Subcrates, so its absence shows that no crate was written either.
    EXPECT_FALSE(fs::exists(serato / "Subcrates"));
  }
}

TEST_F(LetteredDrivesTest, MusicOnTheSeratoFoldersDriveSyncsWithoutItsLetter) {
  // The letter's case does not make another drive.
  std::string serato = text(m_.path() / "_Serato_");
  // The path now starts with "m:" while the music folder keeps "M:". Both lead to the same drive
  // on Windows, so a comparison of the plain letters would refuse this sync.
  serato[0] = 'm';
  const SyncRequest request{text(m_.path() / platform::path_from_utf8("Músicas")), serato, true};
  auto synced = run_sync(SyncHost{}, request);
  ASSERT_TRUE(synced.ok()) << synced.error();
  auto crate = serato::read_crate(m_.path() / "_Serato_" / "Subcrates" /
                                  platform::path_from_utf8("Forró.crate"));
  ASSERT_TRUE(crate.ok()) << crate.error();
  // relative_path() drops the drive and the root separator: for a folder M:\x the stored track is
  // "x/Músicas/Forró/Asa Branca.mp3".
  EXPECT_EQ(crate->tracks, Tracks{platform::path_to_utf8(m_.path().relative_path()) +
                                  "/Músicas/Forró/Asa Branca.mp3"});
}

}  // namespace
}  // namespace tavix::sync
