/*
 * Sends page commands through the router and checks where each one ends: refused by name, handed
 * to the URL opener, kept as an event listener, or passed to the program's dispatcher. The fixture
 * joins a real Application, set in a temporary data home, to an opener that only records URLs.
 * Replies come through a callback, which call() turns into a plain return value. For events, a
 * page must first be opened on the hub, then listen through the router; what is emitted afterwards
 * reaches that page's callback.
 */
#include "shell/bridge/bridge_router.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <ostream>
#include <thread>

#include "shell/application.h"
#include "shell/bridge/event_hub.h"
#include "support/json_text.h"
#include "support/temp_dir.h"

namespace tavix::shell {
namespace {

using nlohmann::json;

class BridgeRouterTest : public ::testing::Test {
 protected:
  // Blocks until the router answers, on whichever thread that happens. The router must answer
  // exactly once: with no answer the test hangs, and a second set_value on the promise would
  // throw.
  CommandReply call(const std::string& command, json args, const std::string& page = "p1") {
    std::promise<CommandReply> answered;
    auto reply = answered.get_future();
    router_.handle(page, command, std::move(args),
                   [&](CommandReply result) { answered.set_value(std::move(result)); });
    return reply.get();
  }

  // The order of the members matters, as they are built from top to bottom and destroyed in
  // reverse. The data home is in place before the Application starts, and the hub, the mutex and
  // the opener's results outlive the router whose callback uses them.
  testing::ScopedDataHome home_;
  EventHub events_;
  Application application_{events_, std::make_shared<NoFolderDialog>()};
  std::mutex opened_mutex_;
  std::vector<std::string> opened_;
  // A default Status means success, so the opener works unless a test puts an error here first.
  Status open_result_;
  BridgeRouter router_{application_.app(), application_.dispatcher(), events_,
                       [this](std::string_view url) {
                         std::lock_guard lock(opened_mutex_);
                         opened_.emplace_back(url);
                         return open_result_;
                       }};
};

struct RefusedPlugin {
  const char* command;
};

std::ostream& operator<<(std::ostream& out, const RefusedPlugin& c) { return out << c.command; }

class RefusedPlugins : public BridgeRouterTest,
                       public ::testing::WithParamInterface<RefusedPlugin> {};

TEST_P(RefusedPlugins, AreRefusedByTheAccessCheck) {
  auto reply = call(GetParam().command, json::object());
  ASSERT_FALSE(reply.ok());
  // The refusal repeats the command just as it was sent, trailing blank included.
  EXPECT_EQ(reply.error(), std::string("Command ") + GetParam().command + " not allowed by ACL");
}

// Access goes by the exact command, not by plugin: event|emit and opener|open_path are refused
// although other commands of those plugins work in the tests below. The last two rows differ from
// an accepted name only by a capital letter and a trailing blank.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPlugins,
    ::testing::Values(RefusedPlugin{"plugin:shell|open"}, RefusedPlugin{"plugin:shell|execute"},
                      RefusedPlugin{"plugin:shell|spawn"}, RefusedPlugin{"plugin:window|set_title"},
                      RefusedPlugin{"plugin:webview|create_webview"},
                      RefusedPlugin{"plugin:dialog|open"}, RefusedPlugin{"plugin:opener|open_path"},
                      RefusedPlugin{"plugin:event|emit"}, RefusedPlugin{"plugin:Event|listen"},
                      RefusedPlugin{"plugin:event|listen "}));

struct OpenerCase {
  const char* url;
  bool allowed;
};

std::ostream& operator<<(std::ostream& out, const OpenerCase& c) { return out << c.url; }

class OpenerScope : public BridgeRouterTest, public ::testing::WithParamInterface<OpenerCase> {};

TEST_P(OpenerScope, OpensOnlyHttpHttpsMailtoAndTel) {
  auto reply = call("plugin:opener|open_url", json{{"url", GetParam().url}});
  if (GetParam().allowed) {
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(opened_, std::vector<std::string>{GetParam().url});
  } else {
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), std::string("Not allowed to open url ") + GetParam().url);
    // A refused URL must not reach the opener at all; an error reply alone would not prove that.
    EXPECT_TRUE(opened_.empty());
  }
}

// A permitted scheme is not enough by itself: "https:" with nothing after it is refused, and so is
// the empty string.
INSTANTIATE_TEST_SUITE_P(Table, OpenerScope,
                         ::testing::Values(OpenerCase{"https://tavix.example/download", true},
                                           OpenerCase{"http://example.com", true},
                                           OpenerCase{"HTTPS://EXAMPLE.COM", true},
                                           OpenerCase{"mailto:dj@example.com", true},
                                           OpenerCase{"tel:+5511999999999", true},
                                           OpenerCase{"file:///etc/passwd", false},
                                           OpenerCase{"javascript:alert(1)", false},
                                           OpenerCase{"tavix://localhost/index.html", false},
                                           OpenerCase{"https:", false}, OpenerCase{"", false}));

TEST_F(BridgeRouterTest, OpenerFailureIsTheReply) {
  open_result_ = make_error("no handler");
  // The URL passes the scope check, so the error can only come from the opener. That callback
  // takes a URL and nothing else, which leaves "with" no way to reach it.
  auto reply = call("plugin:opener|open_url", json{{"url", "https://x"}, {"with", "/bin/sh"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "no handler");
}

TEST_F(BridgeRouterTest, ProgramCommandsGoToTheDispatcher) {
  auto config = call("get_config", json::object());
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(testing::parsed(*config)["slskd_port"], 5030);
  // An unknown plain name gets the dispatcher's own error rather than the access check's text, and
  // command names are case-sensitive.
  EXPECT_EQ(call("Get_config", json::object()).error(), "Command Get_config not found");
}

TEST_F(BridgeRouterTest, ListenersGetEventsFromAnyThreadUntilTheyUnlisten) {
  std::mutex seen_mutex;
  std::vector<std::string> seen;
  events_.open_page("p1", [&](std::uint64_t handler, const std::string& event, std::uint64_t id,
                              const tavix::json::JsonText& payload) {
    std::lock_guard lock(seen_mutex);
    seen.push_back(std::to_string(handler) + " " + event + " " + std::to_string(id) + " " +
                   payload.text());
  });
  // The reply is the listener's id. It comes back with each delivery and is what unlisten needs,
  // while handler is the page's own number, passed through as given.
  auto id = call("plugin:event|listen",
                 json{{"event", "sync-progress"}, {"target", {{"kind", "Any"}}}, {"handler", 7}});
  ASSERT_TRUE(id.ok()) << id.error();
  const auto event_id = testing::parsed(*id).get<std::uint64_t>();
  // Emits from a second thread and joins it. The test then reads seen without waiting, so an event
  // must be delivered before emit returns.
  std::thread([&] { events_.emit("sync-progress", testing::json_text({{"current", 1}})); }).join();
  events_.emit("duplicates-scan-progress", testing::json_text({{"current", 2}}));
  ASSERT_TRUE(
      call("plugin:event|unlisten", json{{"event", "sync-progress"}, {"eventId", event_id}}).ok());
  events_.emit("sync-progress", testing::json_text({{"current", 3}}));
  // One delivery out of three emits: the second event had no listener, and the third came after
  // the unlisten.
  EXPECT_EQ(seen, std::vector<std::string>{"7 sync-progress " + std::to_string(event_id) +
                                           " {\"current\":1}"});
}

TEST_F(BridgeRouterTest, ListenArgumentsAreChecked) {
  auto missing = call("plugin:event|listen", json{{"handler", 1}});
  ASSERT_FALSE(missing.ok());
  // The text names the command as `listen`, without its plugin prefix, and gives the argument at
  // fault.
  EXPECT_EQ(missing.error(),
            "invalid args `event` for command `listen`: command listen missing required key event");
  auto bad_handler = call("plugin:event|listen", json{{"event", "x"}, {"handler", "one"}});
  ASSERT_FALSE(bad_handler.ok());
  EXPECT_EQ(
      bad_handler.error(),
      "invalid args `handler` for command `listen`: invalid type: string \"one\", expected u64");
}

TEST_F(BridgeRouterTest, AClosedPageGetsNothing) {
  int deliveries = 0;
  // The page is opened before it listens, so the zero below comes from close_page and not from a
  // page the hub never knew.
  events_.open_page("p2", [&](auto, auto&, auto, auto&) { ++deliveries; });
  ASSERT_TRUE(call("plugin:event|listen", json{{"event", "e"}, {"handler", 1}}, "p2").ok());
  events_.close_page("p2");
  events_.emit("e", tavix::json::JsonText());
  EXPECT_EQ(deliveries, 0);
}

}  // namespace
}  // namespace tavix::shell
