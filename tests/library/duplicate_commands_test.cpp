// The two duplicate commands through the real dispatcher: replies, events and the files the
// preview may play afterwards.
#include "commands/duplicate_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "commands/register_commands.h"
#include "lib/app.h"
#include "library/audio_fixtures.h"
#include "library/preview_files.h"
#include "platform/path_text.h"
#include "support/json_text.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"

namespace tavix::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Drives both duplicate commands by name through a dispatcher, as a caller outside the library
// would. Each case writes files into a temporary folder, sends JSON arguments through the blocking
// helper and checks the JSON reply. The scan cases also read the recorded events, and the first
// asks the shared preview object which paths it now accepts.
class DuplicateCommandsTest : public ::testing::Test {
 protected:
  DuplicateCommandsTest() : app_(runtime_, events_), dispatcher_(app_) {
    app_.manage(preview_);
    register_commands(dispatcher_);
  }

  CommandReply call(const std::string& name, json args) {
    std::promise<CommandReply> answered;
    auto reply = answered.get_future();
    // The callback captures the promise by reference, which holds because this function stays
    // blocked on the future until the reply arrives. A command must answer exactly once: with no
    // answer the test hangs, and a second set_value on the promise throws.
    dispatcher_.dispatch(CommandCall{name, std::move(args), [&](CommandReply result) {
                                       answered.set_value(std::move(result));
                                     }});
    return reply.get();
  }

  // Returns UTF-8 text rather than a path, since that is the form the JSON arguments and the
  // preview check take.
  std::string music(const std::string& name) const {
    return platform::path_to_utf8(dir_.path() / platform::path_from_utf8(name));
  }

  // Members are built in this order and destroyed in reverse, so the data home is in place before
  // the app exists and outlasts it. The app takes the runtime and the events, and the dispatcher
  // takes the app, so they must follow.
  testing::ScopedDataHome home_;
  testing::TempDir dir_;
  testing::RecordingEvents events_;
  std::shared_ptr<library::PreviewFiles> preview_ = std::make_shared<library::PreviewFiles>();
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
};

TEST_F(DuplicateCommandsTest, ScanRepliesSendsEventsAndAllowsOnlyGroupedFiles) {
  testing::write_tagged_mp3(platform::path_from_utf8(music("a.mp3")),
                            {std::string("X"), std::string("Y"), {}});
  // Differs from a.mp3 only in letter case, so the two form a group; c.mp3 shares just the title
  // and stays out.
  testing::write_tagged_mp3(platform::path_from_utf8(music("b.mp3")),
                            {std::string("x"), std::string("y"), {}});
  testing::write_tagged_mp3(platform::path_from_utf8(music("c.mp3")),
                            {std::string("Other"), std::string("Y"), {}});
  const auto reply = call("scan_duplicates", {{"folderPath", platform::path_to_utf8(dir_.path())}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  const auto scan = testing::parsed(*reply);
  EXPECT_EQ(scan.at("total_scanned"), 3);
  ASSERT_EQ(scan.at("groups").size(), 1u);
  EXPECT_EQ(scan.at("groups")[0].at("tracks").size(), 2u);

  const auto events = events_.events();
  // Three files give two events each: three while discovering, then three while reading tags.
  ASSERT_EQ(events.size(), 6u);
  for (const auto& [name, payload] : events) EXPECT_EQ(name, "duplicates-scan-progress");
  // The expected text stops where the file name begins, because the listing order decides which
  // file is found first. The total is 0 until discovery has ended.
  EXPECT_TRUE(events[0].second.dump().starts_with(
      R"({"phase":"discovering","current":1,"total":0,"file_name":")"))
      << events[0].second.dump();
  EXPECT_EQ(events[5].second.at("phase"), "reading_tags");
  EXPECT_EQ(events[5].second.at("total"), 3);

  EXPECT_TRUE(preview_->is_allowed(music("a.mp3")));
  EXPECT_TRUE(preview_->is_allowed(music("b.mp3")));
  EXPECT_FALSE(preview_->is_allowed(music("c.mp3")));

  // A later scan replaces the allowed files; a failed one leaves them.
  ASSERT_FALSE(call("scan_duplicates", {{"folderPath", music("missing")}}).ok());
  EXPECT_TRUE(preview_->is_allowed(music("a.mp3")));
  // Without b.mp3, a.mp3 has no partner and falls out of the groups.
  fs::remove(platform::path_from_utf8(music("b.mp3")));
  ASSERT_TRUE(call("scan_duplicates", {{"folderPath", platform::path_to_utf8(dir_.path())}}).ok());
  EXPECT_FALSE(preview_->is_allowed(music("a.mp3")));
}

TEST_F(DuplicateCommandsTest, MissingFolderTextCarriesTheArgumentAsReceived) {
  const auto reply = call("scan_duplicates", {{"folderPath", "./nada/../x"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "Pasta não encontrada: ./nada/../x");
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(DuplicateCommandsTest, DeleteRepliesOneResultPerPathAndNeverAnError) {
  testing::write_untagged_mp3(platform::path_from_utf8(music("a.mp3")));
  const auto reply =
      call("delete_duplicate_tracks", {{"paths", json::array({music("a.mp3"), music("b.mp3")})}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  const auto results = testing::parsed(*reply);
  ASSERT_EQ(results.size(), 2u);
  // Comparing the dumped text also fixes the key order and an explicit null error.
  EXPECT_EQ(
      results[0].dump(),
      nlohmann::ordered_json({{"path", music("a.mp3")}, {"deleted", true}, {"error", nullptr}})
          .dump());
  EXPECT_EQ(results[1].at("deleted"), false);
  EXPECT_TRUE(results[1].at("error").is_string());
  EXPECT_EQ(call("delete_duplicate_tracks", {{"paths", json::array()}})->text(), "[]");
}

}  // namespace
}  // namespace tavix::commands
