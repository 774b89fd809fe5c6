// The crate-tree edits: what is refused before anything moves, and how moves carry the
// references along.
#include "sync/apply_crate_changes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>

#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_reader.h"
#include "serato/track_paths.h"
#include "support/files.h"
#include "support/links.h"
#include "support/temp_dir.h"
#include "sync/sync_fixture.h"

namespace tavix::sync {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Every entry below a folder with its content, to prove that nothing there changed.
std::vector<std::string> contents_snapshot(const fs::path& folder) {
  // Links are not followed into the folders they name, so a link counts by its target's path and
  // what lies behind it stays out of the list. Folders get a line too, which makes a newly created
  // empty folder show as a change.
  std::vector<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = platform::path_to_utf8(fs::relative(entry.path(), folder));
    if (entry.is_symlink()) line += " -> " + platform::path_to_utf8(fs::read_symlink(entry.path()));
    // Only regular files are read: one test puts a FIFO in the music folder, and opening that for
    // reading would wait for a writer.
    if (entry.is_regular_file())
      line += " " + std::to_string(std::hash<std::string>{}(read_file(entry.path())));
    lines.push_back(line);
  }
  // Directory iteration has no fixed order, so two snapshots can be compared only once they are
  // sorted.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Builds a fresh tree for each test: a music folder with the Serato folder inside it, and two
// folders beside it that no edit may touch. Tests send a batch through apply(), then look at the
// files on disk and at references(), or leave both steps to expect_refused() when the batch has to
// fail.
class ApplyCrateChangesTest : public ::testing::Test {
 protected:
  ApplyCrateChangesTest() {
    // Each track holds its own letter, so a test can tell from the content that the very file it
    // moved has arrived under the new name.
    write_file(music() / "A" / "x.mp3", "x");
    write_file(music() / "A" / "z.mp3", "z");
    write_file(music() / "existing.mp3", "e");
    fs::create_directories(serato() / "Subcrates");
    // The sync lock's file is there from the first apply on, refused or not.
    write_file(serato() / "Tavix" / "sync.lock", "");
    // The name begins with the whole name of the music folder, so a check that merely compared the
    // start of the path text would take this folder for a part of it.
    write_file(base() / "music-old" / "keep.mp3", "k");
    write_file(base() / "outside" / "secret.mp3", "s");
    // The link sits inside the music folder but leads out of it. Where it cannot be made, the
    // reason is kept and the test that needs it is skipped.
    link_refusal_ = testing::make_link(base() / "outside", music() / "escape", true);
  }

  fs::path base() const { return dir_.path(); }
  fs::path music() const { return base() / "music"; }
  fs::path serato() const { return music() / "_Serato_"; }
  // A path below the music folder in the system's own form.
  std::string in_music(const std::string& relative) const {
    // The errors are compared as whole texts, so separators must be the system's own. Components
    // such as ".." and "." are not resolved here; the path reaches the edit as the test wrote it.
    return platform::path_to_utf8((music() / platform::path_from_utf8(relative)).make_preferred());
  }
  // A track as a crate edit records it, and as its crate stores it.
  std::string recorded(const std::string& relative) const {
    return track_paths().recorded_form(in_music(relative));
  }
  std::string stored(const std::string& relative) const {
    return track_paths().stored_form(in_music(relative));
  }
  serato::TrackPaths track_paths() const { return serato::TrackPaths::for_serato_folder(serato()); }

  Result<SyncResult> apply(std::vector<CrateFileOperation> operations,
                           std::vector<CrateReferenceAddition> references = {}) {
    ApplyCrateChangesRequest request{
        {platform::path_to_utf8(music()), platform::path_to_utf8(serato()), true},
        std::move(operations),
        std::move(references)};
    return apply_crate_changes(SyncHost{}, request);
  }

  serato::CrateReferenceMap references() const {
    // Read from disk at each call, so tests see what was saved and not what a result claims. A
    // failed load marks the test as failed and gives an empty map.
    auto loaded = serato::load_crate_references(serato());
    EXPECT_TRUE(loaded.ok());
    return loaded ? loaded->references : serato::CrateReferenceMap{};
  }

  struct Refusal {
    const char* what;
    CrateFileOperation operation;
    std::string error;
  };
  // Each operation alone is refused with its text, and nothing moves inside the music folder
  // or outside it.
  void expect_refused(const std::vector<Refusal>& cases) {
    // Taken once for all cases: as none may change anything, each case starts from the same tree
    // and is held against the same state. The music snapshot includes the Serato folder, so a
    // changed crate or bookkeeping file fails the case too.
    const auto outside = contents_snapshot(base() / "outside");
    const auto sibling = contents_snapshot(base() / "music-old");
    const auto inside = contents_snapshot(music());
    for (const Refusal& c : cases) {
      auto result = apply({c.operation});
      ASSERT_FALSE(result.ok()) << c.what;
      EXPECT_EQ(result.error(), c.error) << c.what;
      EXPECT_EQ(contents_snapshot(base() / "outside"), outside) << c.what;
      EXPECT_EQ(contents_snapshot(base() / "music-old"), sibling) << c.what;
      EXPECT_EQ(contents_snapshot(music()), inside) << c.what;
    }
  }

  testing::TempDir dir_;
  // Why "music/escape" is no link out of the music folder; nothing when it is one.
  std::optional<std::string> link_refusal_;
};

// The errors quote paths as they were sent, even where the check depends on what they resolve to:
// "A/../../outside" goes up from A to the music folder, then to its parent, and ends beside it,
// while "/." is still the music folder. The "%%" errors name the folder relative to the music
// folder and leave out the file. An existing target has its own wording, with 0 of 1 changes
// applied because each case is a batch of one.
TEST_F(ApplyCrateChangesTest, RefusedPathsMoveNothingAnywhere) {
  const std::string x = in_music("A/x.mp3");
  expect_refused({
      {"relative path",
       {"A/x.mp3", in_music("B/x.mp3")},
       "Caminho inválido: 'A/x.mp3' não é absoluto."},
      {"climbing out with ..",
       {x, in_music("A/../../outside/x.mp3")},
       "Caminho inválido: '" + in_music("A/../../outside/x.mp3") +
           "' está fora da pasta de músicas configurada."},
      {"sibling sharing the root's prefix",
       {x, platform::path_to_utf8(base() / "music-old" / "x.mp3")},
       "Caminho inválido: '" + platform::path_to_utf8(base() / "music-old" / "x.mp3") +
           "' está fora da pasta de músicas configurada."},
      {"the root itself as source",
       {platform::path_to_utf8(music()), in_music("Moved")},
       "Caminho inválido: '" + platform::path_to_utf8(music()) + "' é a própria pasta de músicas."},
      {"the root itself as target",
       {x, platform::path_to_utf8(music()) + "/."},
       "Caminho inválido: '" + platform::path_to_utf8(music()) +
           "/.' é a própria pasta de músicas."},
      {"target inside the Serato folder",
       {x, in_music("_Serato_/Subcrates/x.mp3")},
       "Caminho inválido: '" + in_music("_Serato_/Subcrates/x.mp3") +
           "' fica dentro da pasta do Serato."},
      {"existing target",
       {x, in_music("existing.mp3")},
       "Não foi possível aplicar todas as mudanças: já existe algo em '" +
           in_music("existing.mp3") +
           "'. 0 de 1 mudanças já tinham sido aplicadas antes deste "
           "erro."},
      // Serato would show "Funk %% Soul" as " Soul" inside "Funk ".
      {"a folder renamed with the sub-crate separator",
       {in_music("A"), in_music("Funk %% Soul")},
       "A pasta 'Funk %% Soul' não pode ter \"%%\" no nome: o Serato usa \"%%\" para separar as "
       "sub-playlists, e ela apareceria partida em outras playlists. Escolha um nome sem "
       "\"%%\"."},
      {"a file moved into a new folder with the separator",
       {x, in_music("B/C %% D/x.mp3")},
       "A pasta 'B/C %% D' não pode ter \"%%\" no nome: o Serato usa \"%%\" para separar as "
       "sub-playlists, e ela apareceria partida em outras playlists. Escolha um nome sem "
       "\"%%\"."},
  });
}

// Only folders become crates: a track may keep "%%" in its own name.
TEST_F(ApplyCrateChangesTest, AFileNameWithTheSubCrateSeparatorIsMoved) {
  auto result = apply({{in_music("A/x.mp3"), in_music("A/x %% live.mp3")}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::exists(music() / "A" / "x %% live.mp3"));
}

TEST_F(ApplyCrateChangesTest, PathsThroughALinkThatLeavesAreRefused) {
  // Read as text, both paths lie inside the music folder; only resolving the link shows that they
  // leave it. The source does exist behind the link, so its refusal is not that of a missing file.
  if (link_refusal_) GTEST_SKIP() << *link_refusal_;
  expect_refused({
      {"target through a link that leaves",
       {in_music("A/x.mp3"), in_music("escape/x.mp3")},
       "Caminho inválido: '" + in_music("escape/x.mp3") +
           "' está fora da pasta de músicas configurada."},
      {"source through a link that leaves",
       {in_music("escape/secret.mp3"), in_music("s.mp3")},
       "Caminho inválido: '" + in_music("escape/secret.mp3") +
           "' está fora da pasta de músicas configurada."},
  });
}

TEST_F(ApplyCrateChangesTest, AFileInsideAMovedFolderFollowsItAndReferencesFollowBoth) {
  // A.crate is the crate of folder A and has to take its new name, though the track it refers to
  // stays where it is. Other.crate keeps its name, but both of its tracks move.
  serato::CrateReferences seeded;
  seeded.references["Other.crate"] = {in_music("A/x.mp3"), in_music("A/z.mp3")};
  seeded.references["A.crate"] = {in_music("existing.mp3")};
  ASSERT_TRUE(serato::save_crate_references(serato(), seeded).ok());

  // Both sources are named as they stood before the batch. The folder move takes x.mp3 to B/x.mp3,
  // and the second operation must find it there to make it B/y.mp3; z.mp3 goes along with the
  // folder alone.
  auto result = apply({{in_music("A"), in_music("B")}, {in_music("A/x.mp3"), in_music("B/y.mp3")}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::exists(music() / "B" / "y.mp3"));
  EXPECT_TRUE(fs::exists(music() / "B" / "z.mp3"));
  EXPECT_FALSE(fs::exists(music() / "A"));
  const serato::CrateReferenceMap expected = {
      {"B.crate", {in_music("existing.mp3")}},
      {"Other.crate", {in_music("B/y.mp3"), in_music("B/z.mp3")}},
  };
  // The whole map is compared, so an entry left under A.crate would fail the test as well.
  EXPECT_EQ(references(), expected);
}

TEST_F(ApplyCrateChangesTest, EachLevelOfARenamedTreeFollowsTheLevelsAboveIt) {
  // The file passes through three names: B/Sub/deep.mp3 after the first move, B/Sub2/deep.mp3
  // after the second and B/Sub2/renamed.mp3 at the end.
  write_file(music() / "A" / "Sub" / "deep.mp3", "d");
  // As the crate editor sends them: original sources, targets in the edited tree.
  auto result = apply({{in_music("A"), in_music("B")},
                       {in_music("A/Sub"), in_music("B/Sub2")},
                       {in_music("A/Sub/deep.mp3"), in_music("B/Sub2/renamed.mp3")}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(music() / "B" / "Sub2" / "renamed.mp3"), "d");
  EXPECT_FALSE(fs::exists(music() / "A"));
}

TEST_F(ApplyCrateChangesTest, ValidationFailuresStopBeforeAnyMove) {
  struct Case {
    const char* what;
    std::vector<CrateFileOperation> operations;
    std::string error;
  };
  // Sources are looked up in the tree as it is before the batch, so B does not count as existing
  // even though the first operation would create it. Targets are compared in resolved form:
  // N/x.mp3 and N/./x.mp3 are one place, and the error quotes the second as it was sent.
  const std::vector<Case> cases = {
      {"a chain whose second source does not exist yet",
       {{in_music("A"), in_music("B")}, {in_music("B"), in_music("C")}},
       "'" + in_music("B") + "' não existe mais — recarregue a árvore antes de aplicar."},
      {"two destinations that differ only by a . component",
       {{in_music("A/x.mp3"), in_music("N/x.mp3")}, {in_music("A/z.mp3"), in_music("N/./x.mp3")}},
       "Mais de uma mudança pendente aponta para o mesmo destino: '" + in_music("N/./x.mp3") +
           "'."},
  };
  const auto inside = contents_snapshot(music());
  for (const Case& c : cases) {
    // In both batches the first operation would work alone. An unchanged tree therefore shows that
    // the whole batch is checked before its first move, and that not even the new folder N was
    // made.
    auto result = apply(c.operations);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    EXPECT_EQ(contents_snapshot(music()), inside) << c.what;
  }
}

TEST_F(ApplyCrateChangesTest, MovingIntoAMissingFolderCreatesIt) {
  // Neither New nor New/Deeper is there before the move, so more than one missing level has to be
  // created.
  auto result = apply({{in_music("A/x.mp3"), in_music("New/Deeper/x.mp3")}});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(read_file(music() / "New" / "Deeper" / "x.mp3"), "x");
  EXPECT_TRUE(fs::is_directory(music() / "A")) << "emptied folders stay";
}

TEST_F(ApplyCrateChangesTest, AdditionsFollowTheMovesAndRenamesOfTheirOwnBatch) {
  // Folders C and C/Sub get tracks of their own, so that the crates C.crate and C%%Sub.crate have
  // folders behind them which the second batch can rename.
  write_file(music() / "C" / "c.mp3", "c");
  write_file(music() / "C" / "Sub" / "s.mp3", "s");

  // Folder A becomes B while one of its tracks is dropped on crate C.
  auto first = apply({{in_music("A"), in_music("B")}}, {{in_music("A/x.mp3"), "C.crate"}});
  ASSERT_TRUE(first.ok()) << first.error();
  const serato::CrateReferenceMap after_first = {{"C.crate", {recorded("B/x.mp3")}}};
  EXPECT_EQ(references(), after_first);

  // Crate C becomes D (its sub-crate follows) while tracks are dropped on both, one of them a
  // file renamed in the same batch.
  auto second =
      apply({{in_music("C"), in_music("D")}, {in_music("B/z.mp3"), in_music("B/zz.mp3")}},
            {{in_music("B/z.mp3"), "C.crate"}, {in_music("existing.mp3"), "C%%Sub.crate"}});
  ASSERT_TRUE(second.ok()) << second.error();
  // Both halves of an addition are carried along: B/z.mp3 on C.crate ends as B/zz.mp3 on D.crate,
  // behind the B/x.mp3 that the first batch recorded. The sub-crate's name changes in its first
  // part only.
  const serato::CrateReferenceMap after_second = {
      {"D.crate", {recorded("B/x.mp3"), recorded("B/zz.mp3")}},
      {"D%%Sub.crate", {recorded("existing.mp3")}},
  };
  EXPECT_EQ(references(), after_second);

  // The references above come from the bookkeeping file; this reads the crate file itself, where
  // tracks are in the stored form and not in the recorded one.
  auto crate = serato::read_crate(serato() / "Subcrates" / "D.crate");
  ASSERT_TRUE(crate.ok()) << crate.error();
  EXPECT_NE(std::find(crate->tracks.begin(), crate->tracks.end(), stored("B/zz.mp3")),
            crate->tracks.end())
      << "the synced crate shows the reference";
  EXPECT_FALSE(fs::exists(serato() / "Subcrates" / "C.crate"));
}

TEST_F(ApplyCrateChangesTest, AnAdditionThatCanNeverBeRecordedFailsTheBatchBeforeAnyMove) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no FIFOs";
#endif
  // The name ends like a track's, so the extension alone cannot refuse it; it has to be seen that
  // this is no regular file.
  ASSERT_TRUE(testing::make_fifo(music() / "pipe.mp3"));
  write_file(music() / "notes.txt", "n");
  serato::CrateReferences seeded;
  seeded.references["A.crate"] = {in_music("existing.mp3")};
  ASSERT_TRUE(serato::save_crate_references(serato(), seeded).ok());
  // Kept as raw text, so that even rewriting the file with the same references in another layout
  // would show.
  const std::string refs_before = read_file(serato() / "Tavix" / "crate_references.json");

  const std::string not_audio = ": a faixa não existe ou não é um arquivo de áudio.";
  struct Case {
    CrateReferenceAddition addition;
    std::string reason;
  };
  // Five different causes share one reason: a FIFO, a file that is not audio, a missing file, a
  // name that differs from the one on disk only in case, and a folder. The last two cases have a
  // usable track but a bad crate name, one without the ".crate" ending and one that would climb
  // out of the crate folder.
  const std::vector<Case> cases = {
      {{"A/x.mp3", "A.crate"}, ": o caminho da faixa não é absoluto."},
      {{in_music("pipe.mp3"), "A.crate"}, not_audio},
      {{in_music("notes.txt"), "A.crate"}, not_audio},
      {{in_music("missing.mp3"), "A.crate"}, not_audio},
      {{in_music("A/X.MP3"), "A.crate"}, not_audio},
      {{in_music("A"), "A.crate"}, not_audio},
      {{in_music("A/x.mp3"), "A"}, ": o nome da crate é inválido."},
      {{in_music("A/x.mp3"), "../A.crate"}, ": o nome da crate é inválido."},
  };
  const auto inside = contents_snapshot(music());
  for (const Case& c : cases) {
    // A valid addition first: nothing of the batch may be recorded either.
    auto result =
        apply({{in_music("A"), in_music("B")}}, {{in_music("A/z.mp3"), "A.crate"}, c.addition});
    // The move of A and the first addition are both fine by themselves, so only the last addition
    // can stop the batch. As A is still in place afterwards, the next case can use the same paths
    // again.
    ASSERT_FALSE(result.ok()) << c.addition.track_path;
    EXPECT_EQ(result.error(), "Não foi possível adicionar a referência '" + c.addition.track_path +
                                  "' à crate '" + c.addition.crate_file_name + "'" + c.reason);
    EXPECT_EQ(contents_snapshot(music()), inside) << c.addition.track_path;
    EXPECT_EQ(read_file(serato() / "Tavix" / "crate_references.json"), refs_before);
  }

  // A repeated addition is no error: it succeeds and leaves one entry. The batch also shows that
  // additions need no file operation beside them, nor a music folder with the crate's name.
  auto duplicates =
      apply({}, {{in_music("A/z.mp3"), "Mix.crate"}, {in_music("A/z.mp3"), "Mix.crate"}});
  ASSERT_TRUE(duplicates.ok()) << duplicates.error();
  EXPECT_EQ(references().at("Mix.crate"), std::vector<std::string>{recorded("A/z.mp3")});
}

}  // namespace
}  // namespace tavix::sync
