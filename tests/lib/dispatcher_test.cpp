/*
 * Drives the command dispatcher as the page does: a call carries a name, its arguments and a
 * callback, and the test waits for the callback's reply. An argument reader runs first and may
 * refuse the call; only an accepted value reaches the command's body. The tests fix the refusal
 * texts, what is left unwritten after a refusal, the list of registered commands, and the two ways
 * of running: inline commands one after another in call order, task commands side by side. The
 * fixture replaces some real bodies with ones that count their runs and echo their argument.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <ostream>
#include <thread>

#include "commands/register_commands.h"
#include "download/slskd/slskd_state.h"
#include "lib/app.h"
#include "platform/path_text.h"
#include "support/countdown.h"
#include "support/files.h"
#include "support/json_text.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"

namespace tavix {

// Found by argument lookup, so it sits outside the unnamed namespace.
void PrintTo(CommandRuns runs, std::ostream* out) {
  *out << (runs == CommandRuns::kInline ? "inline" : "task");
}

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// A dispatcher with the real commands plus stand-in bodies for commands whose argument
// handling the table below exercises.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : app_(runtime_, events_), dispatcher_(app_) {
    app_.manage(slskd::new_slskd_state());
    commands::register_commands(dispatcher_);
    dispatcher_.register_inline<std::string>(
        "scan_duplicates", [](const CommandContext& c) { return c.text_arg("folderPath"); },
        [this](App&, std::string folder) -> CommandReply {
          ++body_runs_;
          return testing::json_text(folder);
        });
    dispatcher_.register_inline<std::vector<std::string>>(
        "delete_duplicate_tracks", [](const CommandContext& c) { return c.text_list_arg("paths"); },
        [this](App&, std::vector<std::string> paths) -> CommandReply {
          ++body_runs_;
          return testing::json_text(paths);
        });
    dispatcher_.register_task<std::string>(
        "check_youtube_quality", [](const CommandContext& c) { return c.text_arg("url"); },
        [this](App&, std::string url) -> asio::awaitable<CommandReply> {
          ++body_runs_;
          co_return testing::json_text(url);
        });
  }

  CommandReply call(std::string name, std::variant<PageArgs, RawBytes> args) {
    std::promise<CommandReply> answered;
    auto reply = answered.get_future();
    // The callback refers to the local promise, so this function has to stay until the reply is
    // there; the wait below does that. A command that never answers hangs the test instead of
    // failing it.
    dispatcher_.dispatch(CommandCall{std::move(name), std::move(args), [&](CommandReply result) {
                                       answered.set_value(std::move(result));
                                     }});
    return reply.get();
  }

  // Declaration order matters: members are built from top to bottom and destroyed in reverse. The
  // data home is in place before the app exists and outlives it, and the dispatcher goes before
  // the app it was built on.
  testing::ScopedDataHome home_;
  testing::RecordingEvents events_;
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
  std::atomic<int> body_runs_ = 0;
};

struct DispatchCase {
  const char* name;
  const char* args;
  const char* expected_error;  // nullptr: a reply is expected
};

std::ostream& operator<<(std::ostream& out, const DispatchCase& c) {
  return out << c.name << " " << c.args;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from DispatcherTest.
class DispatcherCases : public DispatcherTest,
                        public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatcherCases, AnswerAsTheTableSays) {
  const DispatchCase& c = GetParam();
  auto args = parse_page_args(c.args);
  // The argument text must parse, repeated keys included, so that each refusal in the table comes
  // from the dispatcher and not from this step.
  ASSERT_TRUE(args.has_value());
  auto reply = call(c.name, std::move(*args));
  if (c.expected_error == nullptr) {
    EXPECT_TRUE(reply.ok()) << reply.error();
  } else {
    ASSERT_FALSE(reply.ok()) << reply->text();
    EXPECT_EQ(reply.error(), c.expected_error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DispatcherCases,
    ::testing::Values(
        DispatchCase{"Get_config", "{}", "Command Get_config not found"},
        DispatchCase{"get_config ", "{}", "Command get_config  not found"},
        DispatchCase{"get_confi", "{}", "Command get_confi not found"},
        DispatchCase{"", "{}", "Command  not found"},
        DispatchCase{"plugin:shell|open", "{}", "Command plugin:shell|open not found"},
        DispatchCase{"get_config", R"({"app": "page", "account": 1, "extra": [1]})", nullptr},
        DispatchCase{"scan_duplicates", R"({"folder_path": "/m"})",
                     "invalid args `folderPath` for command `scan_duplicates`: command "
                     "scan_duplicates missing required key folderPath"},
        DispatchCase{"scan_duplicates", R"({"folderPath": 5})",
                     "invalid args `folderPath` for command `scan_duplicates`: invalid type: "
                     "integer `5`, expected a string"},
        DispatchCase{"scan_duplicates", R"({"folderPath": null})",
                     "invalid args `folderPath` for command `scan_duplicates`: invalid type: null, "
                     "expected a string"},
        DispatchCase{"scan_duplicates", "[1, 2]",
                     "invalid args `folderPath` for command `scan_duplicates`: command "
                     "scan_duplicates missing required key folderPath"},
        DispatchCase{"scan_duplicates", R"({"folderPath": "/m", "app": 1})", nullptr},
        DispatchCase{"delete_duplicate_tracks", R"({"paths": []})", nullptr},
        DispatchCase{"delete_duplicate_tracks", R"({"paths": ["/a", 1]})",
                     "invalid args `paths` for command `delete_duplicate_tracks`: invalid type: "
                     "integer `1`, expected a string"},
        DispatchCase{"delete_duplicate_tracks", R"({"paths": "/a"})",
                     "invalid args `paths` for command `delete_duplicate_tracks`: invalid type: "
                     "string \"/a\", expected a sequence"},
        DispatchCase{"save_config", R"({"config": null})",
                     "invalid args `config` for command `save_config`: invalid type: null, "
                     "expected struct AppConfig"},
        DispatchCase{"save_config", R"({"config": {"slskd_port": "x"}})",
                     "invalid args `config` for command `save_config`: invalid type: string "
                     "\"x\", expected u16"},
        DispatchCase{"save_config", R"({"config": {"soulseek_share_path": "/m\u0000/x"}})",
                     "invalid args `config` for command `save_config`: a text holds a NUL "
                     "character (\\u0000), which no path or setting may contain"},
        DispatchCase{"delete_duplicate_tracks", R"({"paths": ["/a", "/b\u0000.mp3"]})",
                     "invalid args `paths` for command `delete_duplicate_tracks`: a text holds a "
                     "NUL character (\\u0000), which no path or setting may contain"},
        DispatchCase{"save_config", "{}",
                     "invalid args `config` for command `save_config`: command save_config "
                     "missing required key config"},
        DispatchCase{"check_youtube_quality", "{}",
                     "invalid args `url` for command `check_youtube_quality`: command "
                     "check_youtube_quality missing required key url"},
        // A key given twice is refused as the record reader refuses it in a text, whichever
        // of the argument's objects holds it.
        DispatchCase{"scan_duplicates", R"({"folderPath": "/a", "folderPath": "/b"})",
                     "invalid args `folderPath` for command `scan_duplicates`: duplicate field "
                     "`folderPath`"},
        DispatchCase{"save_config", R"({"config": {"slskd_port": 1, "slskd_port": 2}})",
                     "invalid args `config` for command `save_config`: duplicate field "
                     "`slskd_port`"},
        DispatchCase{"save_config", R"({"config": {"extra": 1, "extra": 1}})",
                     "invalid args `config` for command `save_config`: duplicate field `extra`"},
        // An argument the command does not read is not read for repeats either.
        DispatchCase{"scan_duplicates", R"({"folderPath": "/m", "app": {"a": 1, "a": 2}})",
                     nullptr}));

// `depth` arrays, one inside the other, around `inner`.
std::string nested(int depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Nesting is checked as the JSON reader checks it, up to its limit of 128 levels: past that the
// argument is refused whole, however deep it goes and whichever part of it the body reads.
TEST_F(DispatcherTest, ArgumentsNestedPastTheReadersLimitAreRefused) {
  const std::string too_deep = "recursion limit exceeded";
  const std::string not_text = "invalid type: sequence, expected a string";
  // The depth is counted from the argument's own value, without the object around it. So 128
  // arrays under folderPath are still read and fail for being a sequence, while 129 hit the limit.
  // The save_config case nests inside a key that the settings record does not have, which must be
  // refused all the same.
  const struct {
    std::string command;
    std::string key;
    std::string args;
    std::string reason;
  } cases[] = {
      {"scan_duplicates", "folderPath", R"({"folderPath": )" + nested(128, "") + "}", not_text},
      {"scan_duplicates", "folderPath", R"({"folderPath": )" + nested(129, "") + "}", too_deep},
      {"scan_duplicates", "folderPath", R"({"folderPath": )" + nested(30'000, R"("/m")") + "}",
       too_deep},
      {"delete_duplicate_tracks", "paths", R"({"paths": )" + nested(30'000, "") + "}", too_deep},
      {"save_config", "config", R"({"config": {"extra": )" + nested(30'000, "") + "}}", too_deep},
  };
  for (const auto& c : cases) {
    auto args = parse_page_args(c.args);
    ASSERT_TRUE(args.has_value());
    auto reply = call(c.command, std::move(*args));
    ASSERT_FALSE(reply.ok()) << c.command;
    EXPECT_EQ(reply.error(),
              "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.reason);
  }
  EXPECT_EQ(body_runs_, 0);
}

// The page's commands and where each runs: an inline command waits for the one before it, so a
// command registered the other way would change what may overlap.
TEST(RegisteredCommandsTest, AreThePagesCommandsEachWhereItRuns) {
  constexpr auto kInline = CommandRuns::kInline;
  constexpr auto kTask = CommandRuns::kTask;
  std::vector<std::pair<std::string, CommandRuns>> expected = {
      {"get_config", kInline},
      {"save_config", kInline},
      {"get_credentials_status", kInline},
      {"pick_music_folder", kTask},
      {"pick_serato_folder", kTask},
      {"pick_duplicates_folder", kTask},
      {"pick_download_folder", kTask},
      {"pick_shared_folder", kTask},
      {"bootstrap_app", kTask},
      {"account_login", kTask},
      {"account_logout", kTask},
      {"accept_terms", kTask},
      {"update_profile", kTask},
      {"preview_sync", kInline},
      {"run_sync", kInline},
      {"apply_crate_changes", kInline},
      {"scan_duplicates", kInline},
      {"delete_duplicate_tracks", kInline},
      {"connect_soulseek", kTask},
      {"disconnect_soulseek", kTask},
      {"test_soulseek_connection", kTask},
      {"spotify_load_url", kTask},
      {"download_spotify_tracks", kTask},
      {"check_youtube_quality", kTask},
      {"download_from_youtube", kTask},
  };
  // The table is grouped for reading, while the dispatcher's list is expected sorted by name.
  std::sort(expected.begin(), expected.end());
  testing::ScopedDataHome home;
  testing::RecordingEvents events;
  Runtime runtime;
  App app(runtime, events);
  Dispatcher dispatcher(app);
  commands::register_commands(dispatcher);
  EXPECT_EQ(dispatcher.registered_commands(), expected);
}

TEST_F(DispatcherTest, ByteBodyIsRefusedForEveryPageArgument) {
  auto reply = call("scan_duplicates", RawBytes{"abc"});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "invalid args `folderPath` for command `scan_duplicates`: command scan_duplicates "
            "expected a value for key folderPath but the IPC call used a bytes payload");
}

TEST_F(DispatcherTest, RefusedArgumentsWriteNothing) {
  auto reply = call("save_config", json::parse(R"({"config": null})"));
  ASSERT_FALSE(reply.ok());
  // The data home starts without the app folder, so its absence shows that the refusal came before
  // the command created anything on disk.
  EXPECT_FALSE(std::filesystem::exists(home_.app_dir()));
}

TEST_F(DispatcherTest, ReplyValuesAreTheBodysValue) {
  // The paths are given out of alphabetical order on purpose: a reply that sorted them would not
  // match.
  auto paths = call("delete_duplicate_tracks", json::parse(R"({"paths": ["/b", "/a"]})"));
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(paths->text(), R"(["/b","/a"])");
  auto saved = call("save_config", json::parse(R"({"config": {"slskd_port": 6000}})"));
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(saved->text() == "null");
  auto config = call("get_config", json::object());
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(testing::parsed(*config)["slskd_port"], 6000);
}

// A settings file larger than the reader takes would make every later get_config fail.
TEST_F(DispatcherTest, SettingsTheReaderWouldRefuseAreNotStored) {
  // A small valid file is stored first. Each later refusal can then be checked twice: the file
  // keeps its bytes, and get_config still gives port 6000.
  ASSERT_TRUE(call("save_config", json{{"config", {{"slskd_port", 6000}}}}).ok());
  const auto file = home_.app_dir() / "config.json";
  const std::string stored = testing::read_file(file);
  // 2 << 20 is 2097152 characters, twice the limit of 1048576 bytes named in the error, so this
  // one field alone is too much. The user name below has 10 << 20, or 10485760. Two commands are
  // tried because connect_soulseek stores settings as well; its port 5030 would show up in place
  // of 6000 if any of it were saved.
  const std::string long_path = "/" + std::string(2 << 20, 'm');
  const std::pair<const char*, json> calls[] = {
      {"save_config", {{"config", {{"music_library_path", long_path}}}}},
      {"connect_soulseek",
       {{"request",
         {{"soulseek_username", std::string(10 << 20, 'd')},
          {"share_enabled", false},
          {"host", "127.0.0.1"},
          {"port", 5030}}}}},
  };
  for (const auto& [name, args] : calls) {
    auto reply = call(name, args);
    ASSERT_FALSE(reply.ok()) << name;
    EXPECT_EQ(reply.error(),
              "'" + platform::path_to_utf8(file) + "' would be larger than 1048576 bytes");
    EXPECT_EQ(testing::read_file(file), stored) << name;
    auto config = call("get_config", json::object());
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(testing::parsed(*config)["slskd_port"], 6000);
  }
}

TEST_F(DispatcherTest, InlineCommandsRunOneAtATimeInCallOrderOffTheCallersThread) {
  std::mutex record_mutex;
  std::vector<int> order;
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  std::atomic<bool> on_caller = false;
  const auto caller = std::this_thread::get_id();
  dispatcher_.register_inline<std::string>(
      "run_sync", [](const CommandContext& c) { return c.text_arg("request"); },
      [&](App&, std::string request) -> CommandReply {
        if (++running > 1) overlapped = true;
        if (std::this_thread::get_id() == caller) on_caller = true;
        // Keeps each body busy for a while, so that two bodies allowed to overlap would be likely
        // to meet in the running count.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        {
          std::lock_guard lock(record_mutex);
          order.push_back(static_cast<int>(request.size()));
        }
        --running;
        return tavix::json::JsonText();
      });
  std::vector<std::future<CommandReply>> replies;
  // Created at full size, because the callbacks refer to this vector while later calls are still
  // being sent. The index is captured by value since the loop goes on changing it.
  std::vector<std::promise<CommandReply>> promises(5);
  for (int i = 0; i < 5; ++i) {
    replies.push_back(promises[i].get_future());
    dispatcher_.dispatch(
        CommandCall{"run_sync", json{{"request", std::string(i, 'x')}},
                    [&promises, i](CommandReply r) { promises[i].set_value(std::move(r)); }});
  }
  // Waiting for all five replies comes before the checks, as each body records its number before
  // it answers. After this loop the order can be read without the lock.
  for (auto& reply : replies) EXPECT_TRUE(reply.get().ok());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(on_caller);
}

TEST_F(DispatcherTest, TaskCommandsRunConcurrentlyAndMayAnswerOutOfOrder) {
  // Holds the first command until the second has started. If task commands ran one at a time, the
  // first would never be released and the test would hang in both.wait().
  testing::Countdown second_started(1);
  dispatcher_.register_task<std::string>(
      "download_from_youtube", [](const CommandContext& c) { return c.text_arg("request"); },
      [&](App&, std::string request) -> asio::awaitable<CommandReply> {
        if (request == "first") {
          // The wait is handed to run_blocking and awaited. Waiting directly in the coroutine
          // would hold the thread it runs on, which the second command may need in order to start.
          co_await run_blocking(runtime_, [&] { second_started.wait(); });
        } else {
          second_started.count_down();
        }
        co_return testing::json_text(request);
      });
  std::vector<std::string> answer_order;
  std::mutex order_mutex;
  testing::Countdown both(2);
  auto record = [&](CommandReply reply) {
    std::lock_guard lock(order_mutex);
    answer_order.push_back(testing::parsed(*reply).get<std::string>());
    // Counted only after the answer is recorded, so both entries are in the list when the wait
    // below ends.
    both.count_down();
  };
  dispatcher_.dispatch(CommandCall{"download_from_youtube", json{{"request", "first"}}, record});
  dispatcher_.dispatch(CommandCall{"download_from_youtube", json{{"request", "second"}}, record});
  both.wait();
  EXPECT_EQ(answer_order, (std::vector<std::string>{"second", "first"}));
}

TEST_F(DispatcherTest, BodyDoesNotRunWhenItsArgumentIsRefused) {
  EXPECT_FALSE(call("check_youtube_quality", json::object()).ok());
  // An empty byte body is still a byte body and is refused, not treated as a call without
  // arguments.
  EXPECT_FALSE(call("scan_duplicates", RawBytes{}).ok());
  EXPECT_FALSE(call("delete_duplicate_tracks", json{{"paths", nullptr}}).ok());
  EXPECT_FALSE(call("Scan_duplicates", json{{"folderPath", "/m"}}).ok());
  EXPECT_EQ(body_runs_.load(), 0);
  // One accepted call shows that the counter does move, so the zero above means that no body ran.
  EXPECT_TRUE(call("check_youtube_quality", json{{"url", "https://x"}}).ok());
  EXPECT_EQ(body_runs_.load(), 1);
}

}  // namespace
}  // namespace tavix
