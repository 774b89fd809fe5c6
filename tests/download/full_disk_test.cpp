// Downloads into a full or read-only destination, and with a full temporary folder, through
// the real commands: the reply (YouTube) and the track's status (Spotify) say why in Portuguese,
// and nothing is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/register_commands.h"
#include "download/slskd/slskd_state.h"
#include "download/youtube_fixture.h"
#include "lib/app.h"
#include "lib/dispatcher.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/private_mounts.h"
#include "support/recording_events.h"

namespace tavix::download {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Case {
  std::string name;
  fs::path destination;
  fs::path temporary;
  std::string text;     // the YouTube reply, and the Spotify track's status
  bool youtube = true;  // the YouTube command too, not only the Spotify one
};

CommandReply call(Dispatcher& dispatcher, const std::string& name, json args) {
  std::promise<CommandReply> answered;
  auto reply = answered.get_future();
  dispatcher.dispatch(CommandCall{
      name, std::move(args), [&](CommandReply result) { answered.set_value(std::move(result)); }});
  return reply.get();
}

std::vector<std::string> entries_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(platform::path_to_utf8(fs::relative(entry.path(), folder)));
  }
  return names;
}

// Runs in the child that has the mounts: both commands for each case, as JSON.
std::string run_cases(const std::vector<Case>& cases) {
  Runtime runtime;
  testing::RecordingEvents events;
  App app(runtime, events);
  app.manage(slskd::new_slskd_state());
  Dispatcher dispatcher(app);
  commands::register_commands(dispatcher);
  json outcomes = json::object();
  for (const Case& c : cases) {
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, c.temporary);
    json youtube;
    if (c.youtube) {
      const auto reply =
          call(dispatcher, "download_from_youtube",
               {{"request",
                 {{"url", "https://youtu.be/plain.m4a"}, {"destination_folder", c.destination}}}});
      youtube = reply ? std::string("ok") : reply.error();
    }
    const json track = {{"id", "1"},
                        {"title", "Song"},
                        {"artists", {"Band"}},
                        {"album", ""},
                        {"duration_ms", 1000}};
    const auto spotify =
        call(dispatcher, "download_spotify_tracks",
             {{"request", {{"tracks", {track}}, {"destination_folder", c.destination}}}});
    outcomes[c.name] = {
        {"youtube", youtube},
        {"spotify", spotify ? json::parse(spotify->text())[0]["status"] : json(spotify.error())},
        {"left", entries_in(c.destination)},
        {"work_folders", entries_in(c.temporary)}};
  }
  return outcomes.dump();
}

TEST(FullDiskTest, FullAndReadOnlyFoldersAreReportedAndLeaveNothing) {
  testing::YoutubeMedia media;
  testing::ScopedDataHome data_home;  // no Soulseek settings: every track goes to YouTube
  testing::TempDir root;
  const fs::path roomy = root.path() / "tmp";
  fs::create_directories(roomy);
  const std::string no_room = "No space left on device (os error 28)";
  const std::vector<Case> cases = {
      {"full destination", root.path() / "full", roomy,
       "Sem espaço livre no disco de destino: " + no_room},
      {"read-only destination", root.path() / "read-only", roomy,
       "A pasta de destino está num disco somente leitura: Read-only file system (os error 30)"},
      {"full temporary folder", root.path() / "dest", root.path() / "small-tmp",
       "Sem espaço livre na pasta temporária: ERROR: unable to write data: [Errno 28] No space "
       "left on device"},
  };
  fs::create_directories(root.path() / "dest");
  // An MP3 of the one-second tone takes about 40 KiB; the download about 10 KiB.
  const std::vector<testing::TmpfsMount> mounts = {{root.path() / "full", 16, false},
                                                   {root.path() / "read-only", 64, true},
                                                   {root.path() / "small-tmp", 4, false}};
  const auto run = testing::run_with_private_mounts(mounts, [&] { return run_cases(cases); });
  if (!run.output && !run.not_allowed.empty()) {
    GTEST_SKIP() << "mounting a tmpfs is not allowed here: " << run.not_allowed;
  }
  ASSERT_TRUE(run.output) << "the child with the mounts ended without an answer";
  const json outcomes = json::parse(*run.output);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json& outcome = outcomes.at(c.name);
    if (c.youtube) {
      EXPECT_EQ(outcome["youtube"], c.text);
    }
    EXPECT_EQ(outcome["spotify"], c.text);
    EXPECT_EQ(outcome["left"], json::array()) << "no part file, no MP3";
    EXPECT_EQ(outcome["work_folders"], json::array());
  }
}

}  // namespace
}  // namespace tavix::download
