// The three sync commands through the real dispatcher: how their `request` is read, and the
// preview's reply.
#include "commands/sync_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "commands/register_commands.h"
#include "lib/app.h"
#include "platform/path_text.h"
#include "support/json_text.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"
#include "sync/sync_fixture.h"

namespace tavix::commands {
namespace {

using nlohmann::json;

// Sends commands with JSON arguments through the dispatcher and checks the replies: the exact
// error for each malformed request, and the shape of a preview's plan. The constructor registers
// the commands, call() waits for the one reply, and sync_keys() supplies a valid request that each
// test changes in one respect. The events and the fixture's folders are shared with the app, so a
// test can also show that a refused request left no trace.
class SyncCommandsTest : public ::testing::Test {
 protected:
  SyncCommandsTest() : app_(runtime_, events_), dispatcher_(app_) {
    register_commands(dispatcher_);
  }

  CommandReply call(const std::string& name, json args) {
    std::promise<CommandReply> answered;
    auto reply = answered.get_future();
    // The callback holds a reference to the local promise, so this function must not return before
    // the reply is in; get() below ensures that, whichever thread answers. A call that is never
    // answered would hang the test here.
    dispatcher_.dispatch(CommandCall{name, std::move(args), [&](CommandReply result) {
                                       answered.set_value(std::move(result));
                                     }});
    return reply.get();
  }

  json sync_keys() const {
    return json{{"music_library_path", platform::path_to_utf8(fixture_.music())},
                {"serato_library_path", platform::path_to_utf8(fixture_.serato())},
                {"sort_alphabetically", true}};
  }

  // The order matters: members are built from top to bottom and destroyed in reverse. The app
  // needs the runtime and the events before it, and the dispatcher needs the app, so each outlives
  // what refers to it.
  testing::ScopedDataHome home_;
  testing::RecordingEvents events_;
  testing::SyncFixture fixture_;
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
};

TEST_F(SyncCommandsTest, MalformedRequestsAreRefusedBeforeAnyBodyRuns) {
  // Taken before any call, so that the dump at the end can prove the Serato folder was not
  // touched.
  const std::string before = testing::serato_folder_dump(fixture_, "");
  json no_sort = sync_keys();
  no_sort.erase("sort_alphabetically");
  json sort_as_text = sync_keys();
  sort_as_text["sort_alphabetically"] = "true";
  json sort_null = sync_keys();
  sort_null["sort_alphabetically"] = nullptr;
  // Operations are present and references are not, so the missing field in the error can only be
  // `references`.
  json no_references = sync_keys();
  no_references["operations"] = json::array();
  json half_operation = sync_keys();
  half_operation["operations"] = json::array({json{{"from", "/m/a"}}});
  // Added so that the request is complete except for the operation's `to`.
  half_operation["references"] = json::array();
  // The Serato folder's own path with a NUL after it: cut at the NUL it would move the
  // whole Serato library into the music folder.
  json nul_move = sync_keys();
  nul_move["operations"] =
      json::array({json{{"from", platform::path_to_utf8(fixture_.serato()) + '\0'},
                        {"to", platform::path_to_utf8(fixture_.music()) + "/Moved"}}});
  nul_move["references"] = json::array();
  json nul_music = sync_keys();
  // The NUL is appended as a single character, which std::string keeps. Inside a literal such as
  // "\0/x" it would end the text and nothing would be added.
  nul_music["music_library_path"] = platform::path_to_utf8(fixture_.music()) + '\0' + "/x";
  const std::string nul_text =
      "`: a text holds a NUL character (\\u0000), which no path or setting may contain";

  const std::vector<std::tuple<std::string, json, std::string>> cases = {
      {"preview_sync", json::object(),
       "invalid args `request` for command `preview_sync`: command preview_sync missing "
       "required key request"},
      {"run_sync", json{{"request", no_sort}},
       "invalid args `request` for command `run_sync`: missing field `sort_alphabetically`"},
      {"run_sync", json{{"request", sort_as_text}},
       "invalid args `request` for command `run_sync`: invalid type: string \"true\", expected "
       "a boolean"},
      {"run_sync", json{{"request", sort_null}},
       "invalid args `request` for command `run_sync`: invalid type: null, expected a boolean"},
      {"apply_crate_changes", json{{"request", no_references}},
       "invalid args `request` for command `apply_crate_changes`: missing field `references`"},
      {"apply_crate_changes", json{{"request", half_operation}},
       "invalid args `request` for command `apply_crate_changes`: missing field `to`"},
      {"apply_crate_changes", json{{"request", nul_move}},
       "invalid args `request` for command `apply_crate_changes" + nul_text},
      {"run_sync", json{{"request", nul_music}},
       "invalid args `request` for command `run_sync" + nul_text},
  };
  for (const auto& [command, args, error] : cases) {
    auto reply = call(command, args);
    ASSERT_FALSE(reply.ok()) << command << " " << args.dump();
    EXPECT_EQ(reply.error(), error);
  }
  EXPECT_TRUE(events_.events().empty());
  EXPECT_EQ(testing::serato_folder_dump(fixture_, ""), before);
  // This folder would exist if the move had run with its source cut at the NUL.
  EXPECT_FALSE(std::filesystem::exists(fixture_.music() / "Moved"));
}

TEST_F(SyncCommandsTest, PreviewAcceptsExtraMembersAndRepliesThePlan) {
  json request = sync_keys();
  // A key the preview does not use must be ignored, not refused.
  request["download_destination_path"] = "/elsewhere";
  auto reply = call("preview_sync", json{{"request", request}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  const auto plan = testing::parsed(*reply);
  EXPECT_EQ(plan.at("total_tracks_scanned"), 9);
  // The keys are compared in the order of the reply, which is not alphabetical, so parsed() has to
  // keep that order; a plain json object would sort them and put root_level_track_count second.
  std::vector<std::string> keys;
  for (const auto& [key, value] : plan.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"changes", "total_tracks_scanned",
                                      "total_directories_scanned", "root_level_track_count"}));
}

}  // namespace
}  // namespace tavix::commands
