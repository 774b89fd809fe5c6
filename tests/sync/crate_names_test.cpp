// Folder names that Serato cannot show as the folder (too long for a crate file, holding its
// sub-crate separator, alike but for how their accents are encoded), and runs that fail: none of
// them may leave anything behind in the Serato folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/backups.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_reader.h"
#include "serato/crate_writer.h"
#include "serato/track_paths.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "sync/apply_crate_changes.h"
#include "sync/sync_apply.h"
#include "sync/sync_fixture.h"
#include "sync/sync_plan.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::tree_snapshot;
using testing::write_file;

class CrateNamesTest : public testing::SideBySideFolders {
 protected:
  // Where a run's backup copies of crate files go, the deepest folder of a crate file name.
  fs::path deepest_crate_folder() const {
    return serato::backup_session_dir(serato(), serato::backup_timestamp()) / "Subcrates";
  }
};

// Three nested folders make a crate file name of 232 bytes, whose temporary name would be 24
// bytes longer: past the 255 that most file systems hold.
TEST_F(CrateNamesTest, ACrateNameOf232BytesIsWrittenAndThenBackedUpAndRewritten) {
  const std::string a(76, 'a'), b(76, 'b'), c(70, 'c');
  const fs::path folder = music() / a / b / c;
  const std::string name = a + "%%" + b + "%%" + c + ".crate";
  ASSERT_EQ(name.size(), 232u);
  fs::create_directories(serato());
  const platform::NameLength fits = platform::name_length_in(deepest_crate_folder(), name);
  if (fits.limit < fits.length) GTEST_SKIP() << "this system holds " << fits.limit << " here";
  write_file(folder / "1.mp3", "1");
  std::string backup_id;
  for (std::size_t tracks = 1; tracks <= 2; ++tracks) {
    if (tracks == 2) write_file(folder / "2.mp3", "2");
    auto result = run_sync(SyncHost{}, request());
    ASSERT_TRUE(result.ok()) << result.error();
    auto crate = serato::read_crate(subcrates() / name);
    ASSERT_TRUE(crate.ok()) << crate.error();
    EXPECT_EQ(crate->tracks.size(), tracks);
    backup_id = result->backup_session_id;
  }
  EXPECT_TRUE(
      fs::is_regular_file(serato::backup_session_dir(serato(), backup_id) / "Subcrates" / name));
}

struct Unshowable {
  const char* what;
  std::vector<std::string> folders;  // below the music folder, each holding a track
  std::string error;
};

TEST_F(CrateNamesTest, FoldersSeratoCannotShowAreRefusedByPreviewAndRunNamingTheFolder) {
  const std::string a(100, 'a'), b(100, 'b'), c(60, 'c');
  // 270 bytes: 15 more than Linux holds; Windows counts the folders' path too.
  fs::create_directories(serato());
  const platform::NameLength too_long =
      platform::name_length_in(deepest_crate_folder(), a + "%%" + b + "%%" + c + ".crate");
  ASSERT_GT(too_long.length, too_long.limit);
  const std::string over = std::to_string(too_long.length - too_long.limit);
  const std::string composed = "Forr\xC3\xB3";     // "ó" as one character
  const std::string decomposed = "Forro\xCC\x81";  // "o" and a combining accent
  const std::vector<Unshowable> cases = {
      {"crate file name of 270 bytes",
       {a + "/" + b + "/" + c},
       "A pasta '" + a + "/" + b + "/" + c +
           "' tem um nome longo demais para virar uma playlist do Serato: o nome do arquivo da "
           "playlist, feito com os nomes desta pasta e das pastas acima dela, passaria do limite "
           "do sistema de arquivos. Encurte esses nomes em pelo menos " +
           over + " letras e sincronize de novo."},
      {"the sub-crate separator",
       {"Funk %% Soul"},
       "A pasta 'Funk %% Soul' tem \"%%\" no nome, que o Serato usa para separar as "
       "sub-playlists: no Serato ela apareceria partida em outras playlists. Tire o \"%%\" do "
       "nome da pasta e sincronize de novo."},
      {"the separator in a folder below",
       {"Funk/Soul %% Jazz"},
       "A pasta 'Funk/Soul %% Jazz' tem \"%%\" no nome, que o Serato usa para separar as "
       "sub-playlists: no Serato ela apareceria partida em outras playlists. Tire o \"%%\" do "
       "nome da pasta e sincronize de novo."},
      {"one name in two normal forms",
       {composed, decomposed},
       "As pastas '" + decomposed + "' e '" + composed +
           "' têm o mesmo nome, com os acentos gravados de dois jeitos diferentes, e virariam "
           "duas playlists iguais no Serato. Renomeie uma delas ou junte as duas e sincronize "
           "de novo."},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Unshowable& c = cases[i];
    // A music folder of each case's own: Windows cannot remove a tree past its path limit.
    const fs::path music_folder = dir_.path() / ("music" + std::to_string(i));
    for (const std::string& folder : c.folders) {
      write_file(music_folder / platform::path_from_utf8(folder) / "t.mp3", "t");
    }
    fs::create_directories(serato());
    auto preview = plan_sync(music_folder, serato(), true);
    ASSERT_FALSE(preview.ok()) << c.what;
    EXPECT_EQ(preview.error(), c.error) << c.what;
    const SyncRequest run_request{platform::path_to_utf8(music_folder),
                                  platform::path_to_utf8(serato()), false};
    auto run = run_sync(SyncHost{}, run_request);
    ASSERT_FALSE(run.ok()) << c.what;
    EXPECT_EQ(run.error(), c.error) << c.what;
    EXPECT_EQ(tree_snapshot(serato()), std::vector<std::string>{}) << c.what;
  }
}

// A crate made on Windows and a folder copied from a Mac: one crate, under the name on disk,
// with the references recorded under either encoding.
TEST_F(CrateNamesTest, AFolderNamedInAnotherEncodingOfACrateOnDiskKeepsThatCrate) {
  const std::string composed = "Forr\xC3\xB3";
  const std::string decomposed = "Forro\xCC\x81";
  const serato::TrackPaths track_paths = serato::TrackPaths::for_serato_folder(serato());
  const auto stored = [&](const fs::path& track) {
    return track_paths.stored_form(platform::path_to_utf8(track));
  };
  for (const bool managed : {false, true}) {
    fs::remove_all(music());
    fs::remove_all(serato());
    const fs::path track = music() / platform::path_from_utf8(decomposed) / "t.mp3";
    const fs::path referenced = music() / "Other" / "r.mp3";
    write_file(track, "t");
    write_file(referenced, "r");
    const fs::path crate_path = subcrates() / platform::path_from_utf8(composed + ".crate");
    fs::create_directories(subcrates());
    ASSERT_TRUE(serato::write_crate_file(crate_path, {stored(referenced)}).ok());
    serato::CrateReferences references;
    references.references[decomposed + ".crate"] = {platform::path_to_utf8(referenced)};
    ASSERT_TRUE(serato::save_crate_references(serato(), references).ok());
    if (managed) {
      serato::Manifest manifest;
      manifest.managed_crates[composed + ".crate"] = serato::ManagedCrateEntry{{composed}};
      ASSERT_TRUE(serato::save_managed_crates(serato(), manifest).ok());
    }

    auto result = run_sync(SyncHost{}, request());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->created, 1u) << managed;  // Other.crate alone
    EXPECT_EQ(result->removed, 0u) << managed;
    EXPECT_EQ(result->adopted + result->updated, 1u) << managed;
    std::set<std::string> crates;
    for (const auto& entry : fs::directory_iterator(subcrates())) {
      crates.insert(platform::path_to_utf8(entry.path().filename()));
    }
    EXPECT_EQ(crates, (std::set<std::string>{composed + ".crate", "Other.crate"})) << managed;
    auto crate = serato::read_crate(crate_path);
    ASSERT_TRUE(crate.ok()) << crate.error();
    EXPECT_EQ(crate->tracks, (std::vector<std::string>{stored(track), stored(referenced)}))
        << managed;
    auto saved = serato::load_crate_references(serato());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(
        saved->references,
        (serato::CrateReferenceMap{{composed + ".crate", {platform::path_to_utf8(referenced)}}}))
        << managed;
  }
}

struct FailedRun {
  const char* what;
  std::vector<std::string> tracks;   // below the music folder; none: no music folder at all
  std::vector<std::string> folders;  // below the Serato folder, made before the run
};

TEST_F(CrateNamesTest, AFailedRunOrCrateEditLeavesTheSeratoFolderAsItWas) {
  const std::vector<FailedRun> cases = {
      {"missing music folder", {}, {}},
      {"no supported file", {"A/notes.txt"}, {}},
      // The backup copy of a folder where the crate file belongs fails.
      {"failed backup copy", {"C/t.mp3"}, {"Subcrates/C.crate"}},
  };
  for (const FailedRun& c : cases) {
    fs::remove_all(music());
    fs::remove_all(serato());
    fs::create_directories(serato());
    for (const std::string& track : c.tracks) {
      write_file(music() / platform::path_from_utf8(track), "t");
    }
    for (const std::string& folder : c.folders) {
      fs::create_directories(serato() / platform::path_from_utf8(folder));
    }
    const auto before = tree_snapshot(serato());
    auto run = run_sync(SyncHost{}, request());
    EXPECT_FALSE(run.ok()) << c.what;
    EXPECT_EQ(tree_snapshot(serato()), before) << c.what;
    auto edit = apply_crate_changes(SyncHost{}, ApplyCrateChangesRequest{request(), {}, {}});
    EXPECT_FALSE(edit.ok()) << c.what;
    EXPECT_EQ(tree_snapshot(serato()), before) << c.what;
  }
}

}  // namespace
}  // namespace tavix::sync
