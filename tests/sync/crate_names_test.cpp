// Folder names that Serato cannot show as the folder (too long for a crate file, holding its
// sub-crate separator, alike but for how their accents are encoded), and runs that fail: none of
// them may leave anything behind in the Serato folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path_text.h"
#include "serato/backups.h"
#include "serato/crate_reader.h"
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

class CrateNamesTest : public ::testing::Test {
 protected:
  fs::path music() const { return dir_.path() / "music"; }
  fs::path serato() const { return dir_.path() / "_Serato_"; }
  fs::path subcrates() const { return serato() / "Subcrates"; }
  SyncRequest request() const {
    return SyncRequest{platform::path_to_utf8(music()), platform::path_to_utf8(serato()), false};
  }

  testing::TempDir dir_;
};

// Three nested folders make a crate file name of 232 bytes, whose temporary name would be 24
// bytes longer: past the 255 that most file systems hold.
TEST_F(CrateNamesTest, ACrateNameOf232BytesIsWrittenAndThenBackedUpAndRewritten) {
  const std::string a(76, 'a'), b(76, 'b'), c(70, 'c');
  const fs::path folder = music() / a / b / c;
  const std::string name = a + "%%" + b + "%%" + c + ".crate";
  ASSERT_EQ(name.size(), 232u);
  write_file(folder / "1.mp3", "1");
  fs::create_directories(serato());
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
  const std::string composed = "Forr\xC3\xB3";     // "ó" as one character
  const std::string decomposed = "Forro\xCC\x81";  // "o" and a combining accent
  const std::vector<Unshowable> cases = {
      {"crate file name of 270 bytes",
       {a + "/" + b + "/" + c},
       "A pasta '" + a + "/" + b + "/" + c +
           "' tem um nome longo demais para virar uma playlist do Serato: o nome do arquivo da "
           "playlist, feito com os nomes desta pasta e das pastas acima dela, passaria do limite "
           "do sistema de arquivos. Encurte esses nomes em pelo menos 15 letras e sincronize de "
           "novo."},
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
  for (const Unshowable& c : cases) {
    fs::remove_all(dir_.path() / "music");
    for (const std::string& folder : c.folders) {
      write_file(music() / platform::path_from_utf8(folder) / "t.mp3", "t");
    }
    fs::create_directories(serato());
    auto preview = plan_sync(music(), serato(), true);
    ASSERT_FALSE(preview.ok()) << c.what;
    EXPECT_EQ(preview.error(), c.error) << c.what;
    auto run = run_sync(SyncHost{}, request());
    ASSERT_FALSE(run.ok()) << c.what;
    EXPECT_EQ(run.error(), c.error) << c.what;
    EXPECT_EQ(tree_snapshot(serato()), std::vector<std::string>{}) << c.what;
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
