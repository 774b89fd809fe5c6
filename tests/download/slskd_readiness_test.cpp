#include "download/slskd/slskd_readiness.h"

#include <gtest/gtest.h>

#include <functional>

#include "download/slskd/slskd_process.h"
#include "platform/path_text.h"
#include "slskd_standins.h"

namespace tavix::slskd {
namespace {

using namespace std::chrono_literals;

// Asks for a port again on each call, so a later case does not depend on the port of an earlier
// daemon.
SlskdSettings settings_with_free_port() {
  SlskdSettings settings;
  settings.port = testing::free_port();
  return settings;
}

// The stand-in daemon started on a free port, with a login wait of `limit`.
class LoginWaitTest : public ::testing::Test {
 protected:
  // Skipping in SetUp keeps the test body from running where child processes cannot be used.
  void SetUp() override {
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
  }
  void start(const nlohmann::json& behavior) {
    launch(behavior);
    // Python may take a while to start on a busy machine; the waits below time the daemon.
    ASSERT_TRUE(testing::eventually([&] { return testing::is_listening(settings_.port); }, 20s));
  }
  // Starts the daemon without waiting for it to listen.
  void launch(const nlohmann::json& behavior) {
    // Written before the process starts, so the behaviour is in place from the daemon's first
    // moment.
    daemon_dir_.behave(behavior);
    const auto executable = root_.path() / "bin" / "slskd";
    // A test that launches several times installs the program once and reuses it.
    if (!std::filesystem::exists(executable)) testing::install_standin_daemon(executable);
    settings_.host = "127.0.0.1";
    settings_.soulseek_username = "dj";
    settings_.api_key = "5f0e1d2c-3b4a-4958-8776-a5b4c3d2e1f0";
    settings_.app_dir = root_.path() / "data";
    settings_.downloads_dir = root_.path() / "downloads";
    settings_.incomplete_dir = root_.path() / "incomplete";
    // Folders left by an earlier launch in the same test are no error here.
    for (const auto& dir : {settings_.app_dir, settings_.downloads_dir, settings_.incomplete_dir}) {
      std::filesystem::create_directories(dir);
    }
    auto process = start_slskd_process(executable, settings_);
    ASSERT_TRUE(process.ok()) << process.error();
    // emplace destroys the handle held before, so a daemon that must live on has to be moved out
    // of process_ first.
    process_.emplace(std::move(*process));
  }
  // An empty key means the key the daemon was started with. Without a launched process no watch is
  // set, and the wait has only replies to go by.
  SlskdConnection connection(std::string api_key = {}) const {
    SlskdConnection connection{slskd_base_url("127.0.0.1", settings_.port),
                               api_key.empty() ? settings_.api_key : api_key,
                               std::make_shared<DaemonClient>()};
    if (process_) connection.daemon_process = process_->watch();
    return connection;
  }
  // The outcome and how long it took.
  std::pair<Status, std::chrono::milliseconds> wait(const SlskdConnection& connection,
                                                    std::chrono::milliseconds limit) {
    // A steady clock keeps changes of the system time out of the measured wait.
    const auto started = std::chrono::steady_clock::now();
    auto outcome =
        runtime_.block_on(wait_for_slskd_login(runtime_, connection, LoginWait{limit, 100ms}));
    return {std::move(outcome), std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - started)};
  }

  // Members are destroyed in reverse order, so the process handles go before the folders the
  // daemons use, and the runtime goes last.
  Runtime runtime_;
  testing::TempDir root_;
  testing::StandinDaemonDir daemon_dir_;
  SlskdSettings settings_ = settings_with_free_port();
  std::optional<platform::ChildProcess> process_;
  // Keeps a first daemon alive while process_ takes a second one.
  std::optional<platform::ChildProcess> other_;
};

constexpr std::string_view kUnreachable =
    "Não foi possível acessar a API do slskd. Confira o host e a porta em Configurações "
    "avançadas.";
// Expected both at the deadline, when the daemon connects but never logs in, and before it, when
// the login is refused.
constexpr std::string_view kRejected =
    "Credenciais do Soulseek inválidas. Confira o usuário e a senha.";
constexpr std::string_view kNetworkDown =
    "Falha de conexão com a rede Soulseek. Tente novamente em alguns instantes.";

TEST_F(LoginWaitTest, EndsAsSoonAsTheDaemonLogsIn) {
  start({{"loginDelayMs", 600}});
  auto [outcome, took] = wait(connection(), 20'000ms);
  EXPECT_TRUE(outcome.ok()) << outcome.error();
  // Loose enough for a slow machine, yet half the limit, so a wait that ran to its deadline would
  // fail.
  EXPECT_LT(took, 10'000ms);
  const auto requests = daemon_dir_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back()["path"], "/api/v0/application");
  EXPECT_EQ(requests.back()["apiKey"], settings_.api_key);
}

TEST_F(LoginWaitTest, DeadlineTextFollowsWhatTheDaemonLastSaid) {
  struct Case {
    nlohmann::json behavior;
    std::string_view text;
  };
  // The text depends on how far the daemon got: a reply that is not JSON still shows that
  // something answers, so the network is blamed, while a refused key or silence counts as an API
  // that cannot be reached.
  const Case cases[] = {
      {{{"login", "connect_only"}, {"loginDelayMs", 100}}, kRejected},
      {{{"login", "unreachable"}}, kNetworkDown},
      {{{"application", "non_json"}}, kNetworkDown},
      {{{"application", "unauthorized"}}, kUnreachable},
      // Accepted and never answered: each request is bounded by the time left.
      {{{"application", "hang"}}, kUnreachable},
  };
  for (const auto& c : cases) {
    start(c.behavior);
    auto [outcome, took] = wait(connection(), 1200ms);
    ASSERT_FALSE(outcome.ok()) << c.behavior.dump();
    EXPECT_EQ(outcome.error(), c.text) << c.behavior.dump();
    // The lower bound shows that none of these states ends the wait early; the upper one catches a
    // hanging request that outlives the 1200 ms limit.
    EXPECT_GE(took, 1200ms) << c.behavior.dump();
    EXPECT_LT(took, 6000ms) << c.behavior.dump();
    process_.reset();
    // The next case uses the same port. Without this, start() could take the old daemon's socket
    // for the new one.
    ASSERT_TRUE(testing::eventually([&] { return !testing::is_listening(settings_.port); }));
  }
}

TEST_F(LoginWaitTest, StateReplyPastItsLimitEndsTheWaitWithItsText) {
  // 24 MiB is far past the 4 MiB limit, so much of the reply is still unsent when reading stops.
  // replies_cut_short needs that, as it counts only replies with fewer bytes sent than their
  // length.
  start({{"replyPadding", {{"application", 24 * 1024 * 1024}}}});
  auto [outcome, took] = wait(connection(), 30'000ms);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "A resposta do slskd é grande demais (mais de 4 MiB).");
  EXPECT_EQ(daemon_dir_.requests().size(), 1u) << "a reply that will not shrink is not asked again";
  EXPECT_EQ(testing::replies_cut_short(daemon_dir_, "/api/v0/application"), 1u);
}

// Unlike "connect_only", which keeps the wait going to its deadline, a refusal is final and ends
// it at once.
TEST_F(LoginWaitTest, RejectedLoginEndsBeforeTheDeadline) {
  start({{"login", "reject"}, {"loginDelayMs", 400}});
  auto [outcome, took] = wait(connection(), 30'000ms);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), kRejected);
  EXPECT_LT(took, 15'000ms);
}

TEST_F(LoginWaitTest, DropThenReconnectIsNoRefusedLogin) {
  // The daemon reconnects by itself after losing the server; only a refused login stays
  // disconnected.
  start({{"serverStates",
          {{0, "Connecting"},
           {1000, "Connected, LoggingIn"},
           {2000, "Disconnected"},
           {4000, "Connecting"},
           {5500, "Connected, LoggingIn"},
           {6500, "Connected, LoggedIn"}}}});
  auto [outcome, took] = wait(connection(), 20'000ms);
  EXPECT_TRUE(outcome.ok()) << outcome.error() << " after " << took.count() << " ms";
}

TEST_F(LoginWaitTest, DaemonThatStopsEndsTheWaitWithItsLastWords) {
  constexpr std::string_view kStopped = "O slskd parou antes de se conectar à rede Soulseek.";
  // The ".." in the middle is what makes the daemon refuse the folder, and its message repeats the
  // path unresolved.
  const auto dotted = platform::path_to_utf8(root_.path() / "musicas" / ".." / "outras");
  struct Case {
    std::function<void()> arrange;
    nlohmann::json behavior;
    std::string text;
  };
  // arrange runs before the launch because it changes the settings the daemon starts with.
  const Case cases[] = {
      {[&] {
         settings_.share_enabled = true;
         settings_.share_path = dotted;
       },
       {},
       std::string(kStopped) + " Última mensagem: Invalid configuration: shared directory '" +
           dotted + "' is not an absolute path"},
      // Another daemon holds the app folder: the real one refuses to start a second time.
      {[&] {
         // start() returns once the first daemon listens, so it is running before the second is
         // launched. The new port leaves the shared app folder as the point of conflict and keeps
         // the connection away from the first daemon.
         start({{"loginDelayMs", 60'000}});
         other_ = std::move(process_);
         settings_.port = testing::free_port();
       },
       {},
       std::string(kStopped) + " Última mensagem: An instance of slskd is already running"},
      {[] {}, {{"exitAfterMs", 300}, {"loginDelayMs", 60'000}}, std::string(kStopped)},
  };
  for (const auto& c : cases) {
    c.arrange();
    // launch() and not start(), since these daemons may exit before they ever listen.
    launch(c.behavior);
    auto [outcome, took] = wait(connection(), 20'000ms);
    ASSERT_FALSE(outcome.ok()) << c.text;
    EXPECT_EQ(outcome.error(), c.text);
    EXPECT_LT(took, 10'000ms) << "the deadline is not waited for";
    process_.reset();
    other_.reset();
    // Drops the share settings and the port of this case so that they do not reach the next one.
    settings_ = settings_with_free_port();
  }
}

// No daemon is launched, so there is no process to watch and the wait runs out with the connection
// text.
TEST_F(LoginWaitTest, NothingListeningGivesTheUnreachableText) {
  auto [outcome, took] = wait(connection(), 600ms);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), kUnreachable);
}

TEST_F(LoginWaitTest, WrongKeyGetsAnEmptyUnauthorizedReply) {
  start({});
  const auto other = connection("another-key-of-enough-length");
  const auto request = other.request(net::HttpMethod::kGet, "/api/v0/application", 2000ms);
  net::HttpClient client;
  auto reply = client.send(request);
  // ok() tells only that a reply arrived; the refusal shows in the status.
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply->status, 401);
  EXPECT_EQ(reply->body, "");
}

}  // namespace
}  // namespace tavix::slskd
