/*
 * Builds a music tree with a Serato folder inside it below a temporary directory, and turns what a
 * sync leaves there into text that golden files can be compared with. The constructor lays out
 * tracks, crates and bookkeeping; the snapshot and dump functions read folders back in sorted
 * order, so the order of directory iteration does not show. The temporary root and the backup id
 * belong to one run, so both are masked before text reaches a golden file. The last step compares
 * the text with the golden file or overwrites that file, depending on an environment variable.
 */
#include "sync/sync_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/path_text.h"
#include "serato/crate_encoder.h"
#include "serato/crate_reader.h"
#include "serato/file_io.h"
#include "serato/order_pref.h"
#include "serato/track_paths.h"
#include "support/files.h"
#include "support/links.h"

namespace tavix::testing {

namespace {

namespace fs = std::filesystem;

// Returns void because ASSERT_TRUE needs that. A failed write is recorded against the test but
// leaves only this helper, so the constructor goes on to its next step.
void write_crate(const fs::path& path, std::vector<std::string> tracks) {
  serato::SeratoCrate crate;
  crate.tracks = std::move(tracks);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(serato::write_crate(crate, path).ok());
}

// Resumes the search after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end, which is why callers test the backup id first.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

SyncFixture::SyncFixture() {
  const fs::path m = music();
  for (const char* track :
       {"01 Intro.mp3", "clip.MOV", "House/house anthem.wav", "House/notes.txt", "House/Deep/b.mp3",
        "House/Deep/A.mp3", "House/Deep/Ação Noturna.mp3", "Techno/\xF0\x9F\x8E\xA7 Set.mp4",
        "Techno/video.avi", "Loop/track.ogg"}) {
    // The names are UTF-8. A path built straight from a char string would be read in the system's
    // code page on Windows, which garbles the accented names.
    write_file(m / platform::path_from_utf8(track), "audio");
  }
  // Exists without a track, while the Gone folder of the managed list below is not created at all:
  // two different ways for a managed crate to lose its tracks.
  fs::create_directories(m / "Empty");
  // The loop leads back to a folder the walk has entered already, so it adds nothing to the
  // plan: where the system makes no links the tree goes without it, against the same golden
  // files.
  (void)make_link("..", m / "Loop" / "back", true);

  const std::string music_text = platform::path_to_utf8(m);
  write_crate(subcrates() / "Foreign.crate", {"elsewhere/foreign.mp3"});
  write_crate(subcrates() / "House.crate",
              {music_text + "/House/house anthem.wav", music_text + "/House/old.mp3"});
  write_crate(subcrates() / "Techno.crate", {music_text + "/Techno/video.avi"});
  // Of these keys only House.crate has a file. Techno.crate has a file but is not listed here, and
  // the last key would lead out of the Subcrates folder if it were joined to it as a path.
  write_file(serato() / "Tavix" / "managed_crates.json",
             R"({"schema_version": 1, "managed_crates": {)"
             R"("House.crate": {"source_path": ["House"]},)"
             R"("Gone.crate": {"source_path": ["Gone"]},)"
             R"("Empty.crate": {"source_path": ["Empty"]},)"
             R"("../escape.crate": {"source_path": ["escape"]}}})");
  // References in the form the app records them, as JSON strings.
  const serato::TrackPaths track_paths = serato::TrackPaths::for_serato_folder(serato());
  // dump() adds the quotes and escapes backslashes, so the result can be spliced into the JSON
  // text below as it is.
  const auto reference = [&](const fs::path& track) {
    return nlohmann::json(track_paths.recorded_form(platform::path_to_utf8(track))).dump();
  };
  // One reference points to a track of another folder, the other to a file of the Techno folder
  // itself.
  write_file(serato() / "Tavix" / "crate_references.json",
             R"({"schema_version": 1, "references": {"Techno.crate": [)" +
                 reference(m / "House" / "Deep" / "b.mp3") + ", " +
                 reference(m / "Techno" / "video.avi") + "]}}");
  serato::NeworderPref order{std::string(serato::kNeworderHeader),
                             {"Techno", "House%%Deep", "Foreign", "House"},
                             std::string(serato::kNeworderFooter)};
  const serato::Bytes bytes = serato::serialize_neworder_pref(order);
  // EXPECT and not ASSERT, because ASSERT's return statement does not compile in a constructor.
  EXPECT_TRUE(serato::write_file_bytes(serato() / "neworder.pref", bytes).ok());
}

std::string SyncFixture::masked(std::string text) const {
  // The root as JSON writes it; the rest of a path below it has the system's separators, which
  // become "/" as in the golden files. Then the root as a crate stores it (on Windows without
  // its drive).
  const auto json_text = [](const fs::path& path) {
    // Dumping and then cutting off the quotes gives the path exactly as it stands inside a JSON
    // string, with each backslash doubled.
    const std::string quoted = nlohmann::json(platform::path_to_utf8(path)).dump();
    return quoted.substr(1, quoted.size() - 2);
  };
  const std::string root_text = json_text(root());
  const std::string joined = json_text(fs::path("a") / "b");
  // What is left between "a" and "b" is the separator in JSON form: one character for a/b, two for
  // an escaped backslash.
  const std::string separator = joined.substr(1, joined.size() - 2);
  for (std::size_t at = text.find(root_text); at != std::string::npos;
       at = text.find(root_text, at)) {
    text.replace(at, root_text.size(), "<ROOT>");
    at += std::string_view("<ROOT>").size();
    if (separator == "/") continue;
    // The path ends at the closing quote of its JSON string, so separators in later strings are
    // left alone.
    std::size_t end = text.find('"', at);
    for (std::size_t cut = text.find(separator, at); cut < end;
         cut = text.find(separator, cut + 1)) {
      text.replace(cut, separator.size(), "/");
      // Each replacement shortens the text, so the closing quote moves left with it: by one place
      // when two characters become "/".
      end -= separator.size() - 1;
    }
  }
  // The full root has to go first. Where the stored form is a part of it, replacing that part
  // first would leave a remainder that the loop above could not match.
  replace_all(
      text,
      serato::TrackPaths::for_serato_folder(serato()).stored_form(platform::path_to_utf8(root())),
      "<ROOT>");
  return text;
}

std::vector<std::string> tree_snapshot(const fs::path& folder) {
  std::vector<std::string> lines;
  // By default the iterator does not enter linked folders, so the link in Loop is listed as an
  // entry and the walk still ends.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
#ifdef _WIN32
    // No lstat with nanoseconds: the kind, permissions, size and write time std::filesystem
    // gives, which Windows keeps in 100 ns units.
    const fs::file_status status = it->symlink_status();
    const std::u8string name = fs::relative(it->path(), folder).u8string();
    std::string line(name.begin(), name.end());
    line += " " + std::to_string(static_cast<int>(status.type())) + " " +
            std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_regular_file(status)) {
      line += " " + std::to_string(fs::file_size(it->path())) + " " +
              std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
    }
    lines.push_back(line);
#else
    struct stat status;
    // lstat describes a link itself; stat would give the mode and times of the folder it leads to.
    lstat(it->path().c_str(), &status);
    lines.push_back(platform::path_to_utf8(fs::relative(it->path(), folder)) + " " +
                    std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
                    std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec));
#endif
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string serato_folder_dump(const SyncFixture& fixture, const std::string& backup_id) {
  // The ordered form keeps keys as they are inserted, so the dump follows the sorted file list.
  nlohmann::ordered_json dump = nlohmann::ordered_json::object();
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(fixture.serato())) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::string name = relative_text(file, fixture.serato());
    if (!backup_id.empty()) replace_all(name, backup_id, "<BACKUP>");
    const std::string extension = platform::path_to_utf8(file.extension());
    if (extension == ".crate") {
      auto crate = serato::read_crate(file);
      // An unreadable crate enters the dump as its error text, so it shows up as a difference in
      // the golden comparison.
      dump[name] = crate ? nlohmann::ordered_json(crate->tracks)
                         : nlohmann::ordered_json("unreadable: " + crate.error());
    } else if (file.filename() == "neworder.pref" || file.filename() == "neworder.pref.bak") {
      auto bytes = serato::read_file_bytes(file);
      auto order = serato::parse_neworder_pref(*bytes);
      dump[name] = order ? nlohmann::ordered_json(order->entries) : nlohmann::ordered_json("?");
    } else {
      dump[name] = read_file(file);
    }
  }
  // Masking follows dump() because it searches for the root in its JSON-escaped form.
  return fixture.masked(dump.dump(2));
}

std::string mask_backup_id(std::string text, const std::string& backup_id) {
  if (!backup_id.empty()) replace_all(text, backup_id, "<BACKUP>");
  return text;
}

void expect_matches_golden(const std::string& actual, const std::string& golden_name) {
  const fs::path golden = fs::path(TAVIX_SYNC_GOLDEN_DIR) / platform::path_from_utf8(golden_name);
  // Any value counts, even an empty one. Nothing is compared in this mode, so such a run says
  // nothing about whether the output was right.
  if (std::getenv("TAVIX_UPDATE_GOLDEN") != nullptr) {
    write_file(golden, actual + "\n");
    return;
  }
  std::string expected = read_file(golden);
  // Drops the one newline that the rewrite above adds, and no more.
  if (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(actual, expected) << "golden " << golden_name
                              << " (rerun with TAVIX_UPDATE_GOLDEN=1 to rewrite it)";
}

}  // namespace tavix::testing
