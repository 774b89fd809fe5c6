#include "download/slskd/soulseek_connection.h"

#include <gtest/gtest.h>

#include "download/slskd/daemon_record.h"
#include "download/slskd/slskd_process.h"
#include "download/track_jobs/spotify_download.h"
#include "lib/app.h"
#include "lib/secrets.h"
#include "lib/settings.h"
#include "platform/path_text.h"
#include "platform/process_identity.h"
#include "slskd_standins.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/locked_keyring.h"
#include "support/process_gone.h"
#include "support/recording_events.h"

namespace tavix::slskd {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

// The leading dash, the blanks and the quotes would each come out changed if the password were
// trimmed at a blank, parsed as an option or quoted on its way to the keyring or the daemon.
constexpr std::string_view kPassword = "-senha \"com\" aspas";

// A connect against the stand-ins, from a fresh app data folder and an empty keyring.
class SoulseekConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These tests write and delete real keyring entries, so they run only where the environment
    // announces a keyring meant for that. A skip in SetUp keeps the test body from running.
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    ASSERT_TRUE(release_.started());
    // Secrets live outside this process and survive a run that was killed, so they are cleared
    // before the test as well as after it.
    clear_secrets();
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, tmp_.path());
    options_.release.api_base_url = release_.origin();
    options_.login = LoginWait{15'000ms, 100ms};
    // The blanks around the name are deliberate: the first test expects them unchanged in the
    // settings and in the daemon's environment. Only the check for an empty name may ignore
    // blanks.
    request_.soulseek_username = " dj teste ";
    request_.soulseek_password = std::string(kPassword);
    request_.host = "127.0.0.1";
    request_.port = testing::free_port();
  }
  void TearDown() override {
    // Runs after a failed assertion too, and before the members are destroyed, so the daemon is
    // gone by the time its temporary folders are removed.
    runtime_.block_on(stop_slskd_process(runtime_, *state_));
    clear_secrets();
    tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
  }
  // Also called on an empty store, so deleting an entry that does not exist has to succeed. A
  // failed ASSERT leaves only this function; its caller goes on.
  static void clear_secrets() {
    ASSERT_TRUE(delete_secret(kSoulseekPasswordEntry).ok());
    ASSERT_TRUE(delete_secret(kSlskdApiKeyEntry).ok());
  }

  // Runs one connect to its end and returns its status. The events recorded before the call are
  // skipped by their count, so a second connect in the same test is judged by its own events only.
  Status connect() {
    const auto before = events_.events().size();
    auto outcome = runtime_.block_on(connect_soulseek(app_, *state_, request_, options_));
    phases_.clear();
    const auto events = events_.events();
    for (std::size_t i = before; i < events.size(); ++i) {
      EXPECT_EQ(events[i].first, "soulseek-connect-progress");
      // Checks the whole payload, not just the phase: the name is turned back into its enum value,
      // and the JSON built from that value has to equal what was sent. An extra or missing field
      // fails here.
      EXPECT_EQ(events[i].second,
                testing::parsed(connect_progress_json(phase_named(events[i].second["phase"]))));
      phases_.push_back(events[i].second["phase"]);
    }
    return outcome;
  }
  // Finds the value by trying each one from 0 up to kConnected, so the enum must stay without gaps
  // and keep kConnected last. An unknown name is recorded as a failure, and kConnected is returned
  // only so that the caller can go on.
  static SoulseekConnectPhase phase_named(const std::string& name) {
    for (int i = 0; i <= static_cast<int>(SoulseekConnectPhase::kConnected); ++i) {
      if (phase_name(SoulseekConnectPhase(i)) == name) return SoulseekConnectPhase(i);
    }
    ADD_FAILURE() << "unknown phase " << name;
    return SoulseekConnectPhase::kConnected;
  }
  Status test_connection() {
    return runtime_.block_on(test_soulseek_connection(runtime_, *state_, 2000ms));
  }
  Status disconnect() { return runtime_.block_on(disconnect_soulseek(runtime_, *state_)); }
  // None has two meanings: the slot is empty, or it holds a daemon on another host, which has no
  // process of ours. Where the difference matters, slot_is_empty() tells them apart.
  std::optional<platform::ProcessId> stored_pid() {
    return runtime_.block_on(
        [](SlskdState& state) -> asio::awaitable<std::optional<platform::ProcessId>> {
          // The state comes in as a parameter because a coroutine keeps its parameters in its own
          // frame, while captures stay in the lambda object and die with it.
          auto slot = co_await state.slot.lock();
          if (!slot->has_value() || !(*slot)->process) co_return std::nullopt;
          co_return (*slot)->process->pid();
        }(*state_));
  }
  bool slot_is_empty() {
    return runtime_.block_on([](SlskdState& state) -> asio::awaitable<bool> {
      co_return !(co_await state.slot.lock())->has_value();
    }(*state_));
  }
  // True only for a slot that still holds its daemon after the process ended. An empty slot gives
  // false, so waiting on this cannot succeed by way of a disconnect.
  bool stored_daemon_has_ended() {
    return runtime_.block_on([](SlskdState& state) -> asio::awaitable<bool> {
      auto slot = co_await state.slot.lock();
      co_return slot->has_value() && has_daemon_ended(**slot);
    }(*state_));
  }
  std::filesystem::path executable() const { return home_.app_dir() / "bin" / "slskd"; }
  std::filesystem::path record() const { return home_.app_dir() / "slskd" / "daemon.json"; }
  // The pid that the daemon record names, or none.
  std::optional<platform::ProcessId> recorded_pid() const {
    // A missing record is a normal answer, but one that cannot be parsed throws and fails the
    // test: after a connect the file has to be whole.
    if (!std::filesystem::exists(record())) return std::nullopt;
    return nlohmann::json::parse(testing::read_file(record()))["pid"].get<platform::ProcessId>();
  }

  // Members are destroyed from the last to the first, so the order matters: app_ refers to
  // runtime_ and events_, and the state with its process has to go before the runtime and the
  // folders.
  testing::ScopedDataHome home_;
  testing::TempDir tmp_;
  testing::StandinDaemonDir daemon_dir_;
  testing::ReleaseStandin release_;
  testing::RecordingEvents events_;
  Runtime runtime_;
  App app_{runtime_, events_};
  std::shared_ptr<SlskdState> state_ = new_slskd_state();
  ConnectSoulseekRequest request_;
  ConnectOptions options_;
  // The phase names of the latest connect(), in the order sent; each call replaces them.
  std::vector<std::string> phases_;
};

// The phases when the executable is already in place, be it by an earlier connect or by the test.
const std::vector<std::string> kLocalPhases = {"checking_installation", "writing_config",
                                               "starting_service", "connecting_to_network",
                                               "connected"};
// The same with "downloading" and "installing" between the check and the configuration.
const std::vector<std::string> kInstallPhases = {
    "checking_installation", "downloading",           "installing", "writing_config",
    "starting_service",      "connecting_to_network", "connected"};

// Covers a fresh machine and then a reconnect over a running daemon. The second connect must keep
// the executable and the password, but replace the process and its record.
TEST_F(SoulseekConnectionTest, FirstConnectInstallsThenASecondOneRestarts) {
  auto outcome = connect();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(phases_, kInstallPhases);
  EXPECT_TRUE(std::filesystem::is_regular_file(executable()));
  for (const char* dir : {"data", "downloads", "incomplete"}) {
    EXPECT_TRUE(std::filesystem::is_directory(home_.app_dir() / "slskd" / dir)) << dir;
  }
  auto config = load_config(home_.app_dir());
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->soulseek_username, " dj teste ");
  EXPECT_EQ(config->slskd_port, request_.port);
  // read_secret gives a result around an optional. One star leaves the optional, so an absent
  // entry compares as unequal instead of being dereferenced.
  EXPECT_EQ(*read_secret(kSoulseekPasswordEntry), std::string(kPassword));

  const auto launch = daemon_dir_.launch();
  EXPECT_EQ(launch["env"]["SLSKD_SLSK_PASSWORD"], kPassword) << "reaches the daemon intact";
  EXPECT_EQ(launch["env"]["SLSKD_SLSK_USERNAME"], " dj teste ");
  EXPECT_EQ(launch["env"]["SLSKD_API_KEY"], **read_secret(kSlskdApiKeyEntry));
  // Command lines can be read by other processes, so the password travels in the environment. Only
  // "senha" is searched for, because dump() escapes the quotes and the full password would never
  // match, even if it were there.
  EXPECT_EQ(launch["argv"].dump().find("senha"), std::string::npos);
  EXPECT_TRUE(test_connection().ok());

  const platform::ProcessId first = *stored_pid();
  // Drops the first daemon's recorded launch, so the environment checked further down can only be
  // the second one's.
  daemon_dir_.forget_launch();
  request_.soulseek_password = "  ";  // blank keeps the stored password
  outcome = connect();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(phases_, kLocalPhases);
  EXPECT_NE(*stored_pid(), first);
  EXPECT_TRUE(testing::process_gone(first)) << "the first daemon was stopped and reaped";
  EXPECT_EQ(recorded_pid(), stored_pid()) << "the record names the daemon that runs";
  EXPECT_EQ(daemon_dir_.launch()["env"]["SLSKD_SLSK_PASSWORD"], kPassword);
  // The count covers both connects: the first made all three requests, and the second, which found
  // the executable, added none.
  EXPECT_EQ(release_.requests().size(), 3u) << "installed once";
}

TEST_F(SoulseekConnectionTest, RemoteHostIsOnlyReached) {
  const std::uint16_t port = testing::free_port();
  testing::install_standin_daemon(tmp_.path() / "remote" / "slskd");
  // Started by the test itself and held in a local variable, so the slot has no process for it and
  // stored_pid() stays empty after a successful connect.
  auto remote = platform::ChildProcess::spawn(
      tmp_.path() / "remote" / "slskd",
      {"--http-ip-address", "127.0.0.2", "--http-port", std::to_string(port), "--no-auth"}, {});
  ASSERT_TRUE(remote.ok());
  request_.host = "127.0.0.2";
  request_.port = port;
  auto outcome = connect();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(phases_, (std::vector<std::string>{"connecting_to_network", "connected"}));
  EXPECT_FALSE(stored_pid().has_value());
  EXPECT_FALSE(std::filesystem::exists(executable()));
  EXPECT_TRUE(release_.requests().empty());
  EXPECT_EQ(daemon_dir_.requests().back()["apiKey"], "") << "an empty key is sent";

  request_.host = "LOCALHOST";  // remote too; nothing answers there on this port
  // Nothing will answer, so the wait runs to its limit: 300 ms here instead of 15 s. That
  // "checking_installation" is missing from the phases below shows that the upper-case name was
  // treated as remote.
  options_.login.limit = 300ms;
  outcome = connect();
  EXPECT_EQ(outcome.error(),
            "Não foi possível acessar a API do slskd. Confira o host e a porta em Configurações "
            "avançadas.");
  EXPECT_EQ(phases_, (std::vector<std::string>{"connecting_to_network"}));
}

// A foreign listener on the port has to be noticed before the daemon is started. The phases
// therefore end at "writing_config", and nothing is put into the slot.
TEST_F(SoulseekConnectionTest, PortTakenByAnotherProgram) {
  testing::install_standin_daemon(executable());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(request_.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  // In lower case this name means the local machine, so connect takes the path that checks the
  // port, unlike "LOCALHOST" in the test above.
  request_.host = "localhost";
  auto outcome = connect();
  ::close(fd);
  EXPECT_EQ(outcome.error(), "A porta " + std::to_string(request_.port) +
                                 " já está em uso por outro programa. Feche o que estiver usando "
                                 "essa porta ou escolha outra em Configurações avançadas.");
  EXPECT_EQ(phases_, (std::vector<std::string>{"checking_installation", "writing_config"}));
  EXPECT_TRUE(slot_is_empty());
}

// The daemon refuses the login after 300 ms while the limit is 40 s. Ending in under 20 s, half
// the limit, shows that the refusal itself ended the wait. The daemon stays in the slot, so a
// later test reports a missing login and not a missing daemon.
TEST_F(SoulseekConnectionTest, RejectedLoginKeepsTheDaemonStored) {
  testing::install_standin_daemon(executable());
  daemon_dir_.behave({{"login", "reject"}, {"loginDelayMs", 300}});
  options_.login.limit = 40'000ms;
  const auto started = std::chrono::steady_clock::now();
  auto outcome = connect();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "ends without the whole wait";
  EXPECT_EQ(outcome.error(), "Credenciais do Soulseek inválidas. Confira o usuário e a senha.");
  EXPECT_EQ(phases_.back(), "connecting_to_network");
  EXPECT_TRUE(stored_pid().has_value());
  EXPECT_EQ(test_connection().error(),
            "O slskd está rodando, mas não está conectado à rede Soulseek.");
}

// One running daemon serves all the cases: its behavior is changed between requests, without a
// restart. The first check comes before any connect and covers the empty slot.
TEST_F(SoulseekConnectionTest, TestTextsFollowTheDaemonsAnswer) {
  EXPECT_EQ(test_connection().error(), "O slskd ainda não foi conectado.");
  testing::install_standin_daemon(executable());
  ASSERT_TRUE(connect().ok());
  const std::string not_logged_in = "O slskd está rodando, mas não está conectado à rede Soulseek.";
  struct Case {
    nlohmann::json behavior;
    std::string text;
  };
  // Valid JSON of the wrong shape (null, a null login flag, a list in place of the server object)
  // counts as not logged in and must not throw. Only a refused, unreadable, oversized or
  // unanswered request has an error of its own. The 24 MiB of padding is six times the 4 MiB
  // limit, and the hanging reply runs into the 2 s that test_connection() allows.
  const Case cases[] = {
      {{{"application", "unauthorized"}}, "A API do slskd respondeu com erro (401 Unauthorized)."},
      {{{"application", "raw"}, {"applicationBody", "null"}}, not_logged_in},
      {{{"application", "raw"}, {"applicationBody", R"({"server":{"isLoggedIn":null}})"}},
       not_logged_in},
      {{{"application", "raw"}, {"applicationBody", R"({"server":[true]})"}}, not_logged_in},
      {{{"application", "non_json"}}, "Resposta inesperada do slskd: error decoding response body"},
      {{{"replyPadding", {{"application", 24 * 1024 * 1024}}}},
       "A resposta do slskd é grande demais (mais de 4 MiB)."},
      {{{"application", "hang"}},
       "Não foi possível acessar a API do slskd: error sending request for url (http://"
       "127.0.0.1:" +
           std::to_string(request_.port) + "/api/v0/application)"},
  };
  for (const auto& c : cases) {
    daemon_dir_.behave(c.behavior);
    auto outcome = test_connection();
    ASSERT_FALSE(outcome.ok()) << c.behavior.dump();
    EXPECT_EQ(outcome.error(), c.text) << c.behavior.dump();
  }
  // Back to the default behavior: the failures before must not have dropped or altered the stored
  // connection.
  daemon_dir_.behave({});
  EXPECT_TRUE(test_connection().ok());
}

// The second disconnect finds neither a daemon nor a password and still has to succeed. The pid is
// read beforehand, because the slot no longer has it afterwards.
TEST_F(SoulseekConnectionTest, DisconnectStopsAndForgetsThePasswordTwice) {
  testing::install_standin_daemon(executable());
  ASSERT_TRUE(connect().ok());
  const platform::ProcessId pid = *stored_pid();
  EXPECT_TRUE(disconnect().ok());
  EXPECT_TRUE(disconnect().ok());
  EXPECT_TRUE(slot_is_empty());
  EXPECT_TRUE(testing::process_gone(pid));
  EXPECT_FALSE(recorded_pid().has_value()) << "a stopped daemon is no longer recorded";
  EXPECT_FALSE(read_secret(kSoulseekPasswordEntry)->has_value());
  EXPECT_TRUE(read_secret(kSlskdApiKeyEntry)->has_value()) << "the daemon's key stays";
  EXPECT_EQ(test_connection().error(), "O slskd ainda não foi conectado.");

  // No password in the request means "use the stored one", as a blank one does. The disconnect
  // removed it, so connect refuses before its first phase.
  request_.soulseek_password = std::nullopt;
  EXPECT_EQ(connect().error(), "Configure a senha do Soulseek antes de continuar.");
  EXPECT_TRUE(phases_.empty());
  auto config = load_config(home_.app_dir());
  EXPECT_EQ(config->soulseek_username, " dj teste ") << "the settings stay";
}

// The slot is empty here, so the only thing that can fail is removing the password. That failure
// has to reach the caller, who would otherwise believe the password gone.
TEST_F(SoulseekConnectionTest, DisconnectThatCannotForgetThePasswordSaysSo) {
  if (!testing::LockedKeyring::kSupported) GTEST_SKIP() << "this store has no lock";
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, kPassword).ok());
  {
    // The lock lasts as long as this object. The block ends before the last check, which needs an
    // open keyring to show that the password is still there.
    testing::LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.failure();
    const Status disconnected = disconnect();
    ASSERT_FALSE(disconnected.ok());
    EXPECT_EQ(disconnected.error(),
              "Falha ao remover segredo do armazenamento seguro: Couldn't access platform secure "
              "storage: the keyring is locked");
  }
  EXPECT_EQ(read_secret(kSoulseekPasswordEntry)->value(), kPassword);
}

// Each case spoils one part of a valid request and expects its exact text, with no phase and no
// request to the release server.
TEST_F(SoulseekConnectionTest, RefusedBeforeAnythingStarts) {
  struct Case {
    std::function<void(ConnectSoulseekRequest&)> change;
    std::string text;
    // Whether config.json exists after the refusal. A bad port, oversized settings and an
    // oversized password are refused before saving; a blank name or a bad shared folder is refused
    // after it, so what the user typed is kept.
    bool writes_settings;
  };
  testing::TempDir shared;
  // The sizes: 10 << 20 is 10,485,760 letters against the 1,048,576 bytes allowed, and 1281
  // letters take 2562 bytes in UTF-16, one letter past the 2560. The blank name holds U+3000, a
  // wide space outside ASCII, so a check for ASCII blanks alone would let it pass.
  const Case cases[] = {
      {[](auto& r) { r.port = 0; }, "Porta do Soulseek inválida.", false},
      // Settings that load_config would refuse, and a password that the store would refuse,
      // are refused before either is stored.
      {[](auto& r) { r.soulseek_username = std::string(10 << 20, 'd'); },
       "'" + platform::path_to_utf8(home_.app_dir() / "config.json") +
           "' would be larger than 1048576 bytes",
       false},
      {[](auto& r) { r.soulseek_password = std::string(1281, 's'); },
       "Falha ao salvar segredo no armazenamento seguro: Attribute 'password encoded as UTF-16' "
       "is longer than platform limit of 2560 chars",
       false},
      {[](auto& r) { r.soulseek_username = " \u3000 "; },
       "Configure o usuário do Soulseek antes de continuar.", true},
      {[](auto& r) {
         // SetUp does not reset the two share fields, so they carry over into the cases that
         // follow. Those set their own path; a case without a shared folder belongs above this
         // one.
         r.share_enabled = true;
         r.share_path = "Musicas";
       },
       "A pasta compartilhada \"Musicas\" precisa ser um caminho absoluto. Escolha a pasta "
       "novamente.",
       true},
      {[&](auto& r) {
         // Absolute, so it passes the check before, but nothing was created under this name.
         r.share_enabled = true;
         r.share_path = platform::path_to_utf8(shared.path() / "x");
       },
       "A pasta compartilhada \"" + platform::path_to_utf8(shared.path() / "x") +
           "\" não existe ou não é uma pasta. Escolha a pasta novamente.",
       true},
      // The daemon would refuse it and stop at once.
      {[&](auto& r) {
         // Leads back to the existing folder, so the checks for an absolute path and for a folder
         // both pass and only the one for dots can refuse it.
         r.share_enabled = true;
         r.share_path = platform::path_to_utf8(shared.path()) + "/../" +
                        platform::path_to_utf8(shared.path().filename());
       },
       "A pasta compartilhada \"" + platform::path_to_utf8(shared.path()) + "/../" +
           platform::path_to_utf8(shared.path().filename()) +
           "\" não pode ter \".\" ou \"..\" no caminho. Escolha a pasta novamente.",
       true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(home_.app_dir() / "config.json");
    // Called again by hand to give each case a valid request and an empty keyring. The settings
    // file is removed separately, since SetUp leaves it alone and its existence is what the case
    // checks.
    SetUp();
    c.change(request_);
    auto outcome = connect();
    EXPECT_EQ(outcome.error(), c.text);
    EXPECT_TRUE(phases_.empty()) << c.text;
    EXPECT_EQ(std::filesystem::exists(home_.app_dir() / "config.json"), c.writes_settings);
    EXPECT_TRUE(release_.requests().empty());
  }
}

// Goes through the slot's states in order: empty without settings, which is refused; running,
// which is left untouched; empty again with settings stored, which starts a new daemon from them.
TEST_F(SoulseekConnectionTest, EnsureStartedConnectsOnlyAnEmptySlot) {
  EXPECT_EQ(runtime_.block_on(ensure_slskd_started(app_, *state_, options_)).error(),
            "Configure o usuário do Soulseek antes de continuar.");
  testing::install_standin_daemon(executable());
  ASSERT_TRUE(connect().ok());
  const platform::ProcessId pid = *stored_pid();
  const auto before = events_.events().size();
  EXPECT_TRUE(runtime_.block_on(ensure_slskd_started(app_, *state_, options_)).ok());
  EXPECT_EQ(*stored_pid(), pid);
  ASSERT_TRUE(disconnect().ok());
  // Disconnect removed only the password; the name and port are still in the settings. Saving this
  // one entry is therefore enough for the next start.
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "outra").ok());
  EXPECT_TRUE(runtime_.block_on(ensure_slskd_started(app_, *state_, options_)).ok());
  EXPECT_NE(*stored_pid(), pid);
  EXPECT_EQ(events_.events().size(), before) << "the silent form sends nothing";
}

TEST_F(SoulseekConnectionTest, DaemonLeftByAnEarlierRunIsStoppedBeforeTheNextStarts) {
  testing::install_standin_daemon(executable());
  // As a run that ended without stopping its daemon leaves it: in our app folder, on our port,
  // and recorded. (Bound to this test, so that it never outlives it.)
  const auto app_folder = home_.app_dir() / "slskd" / "data";
  std::filesystem::create_directories(app_folder);
  platform::ChildOptions bound;
  bound.dies_with_parent = true;
  auto left = platform::ChildProcess::start(
      executable(),
      {"--http-ip-address", "127.0.0.1", "--http-port", std::to_string(request_.port), "--app-dir",
       platform::path_to_utf8(app_folder), "--no-auth"},
      bound);
  ASSERT_TRUE(left.ok()) << left.error();
  // The test is this daemon's parent. Without reaping, the exited process would stay as a zombie
  // that still holds its pid, and could pass for a running one.
  left->reap_when_exited();
  // Waits until the port is really taken. Connect then has to stop this daemon first, or it would
  // end with the text for a port in use.
  ASSERT_TRUE(eventually([&] { return testing::is_listening(request_.port); }, 20s));
  ASSERT_TRUE(record_daemon(record(), left->pid()).ok());

  auto outcome = connect();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(phases_, kLocalPhases);
  EXPECT_TRUE(left->has_ended()) << "the daemon left behind was stopped";
  EXPECT_NE(stored_pid(), left->pid());
  EXPECT_EQ(recorded_pid(), stored_pid());
}

// A record is trusted only if both its pid and its start time fit a running process. In all the
// other cases connect must start normally, kill nobody and write a new record.
TEST_F(SoulseekConnectionTest, RecordThatNamesNoDaemonOfOursIsOnlyDropped) {
  testing::install_standin_daemon(executable());
  auto bystander = platform::ChildProcess::spawn("/bin/sleep", {"30"}, {});
  ASSERT_TRUE(bystander.ok());
  const auto started_at = platform::process_started_at(bystander->pid());
  ASSERT_TRUE(started_at.has_value());
  auto ended = platform::ChildProcess::spawn("/bin/true", {}, {});
  ASSERT_TRUE(ended.ok());
  const platform::ProcessId ended_pid = ended->pid();
  // Taken right after the spawn, so the recorded time fits the ended process and only its absence
  // can rule it out. wait() then reaps it and frees the pid.
  const auto ended_at = std::chrono::system_clock::now();
  ASSERT_TRUE(ended->wait().ok());
  auto record_of = [](platform::ProcessId pid, std::chrono::system_clock::time_point at) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch());
    return nlohmann::json{{"pid", pid}, {"started_at_ms", ms.count()}}.dump();
  };
  const std::string records[] = {
      // The bystander's pid, but the process recorded then started an hour earlier: the
      // system has handed the pid on to someone else.
      record_of(bystander->pid(), *started_at - std::chrono::hours(1)),
      record_of(ended_pid, ended_at),
      "{\"pid\":",
      R"({"pid":"1","started_at_ms":0})",
  };
  for (const auto& text : records) {
    // Overwrites the record that the round before wrote. From the second round on the slot still
    // holds that round's daemon too, which connect replaces as in any reconnect.
    testing::write_file(record(), text);
    auto outcome = connect();
    ASSERT_TRUE(outcome.ok()) << text << ": " << outcome.error();
    EXPECT_FALSE(bystander->has_ended()) << text;
    EXPECT_EQ(recorded_pid(), stored_pid()) << text;
  }
}

TEST_F(SoulseekConnectionTest, DaemonThatDiedIsStartedAgainForTheNextTrack) {
  testing::TempDir peer;
  const auto song = peer.path() / "song.wav";
  testing::write_file(song, testing::wav_bytes(11025));
  const std::string remote = "@@x\\Music\\Courier\\Courier - Package.wav";
  const nlohmann::json file = {{"filename", remote},
                               {"size", std::filesystem::file_size(song)},
                               {"extension", "wav"},
                               {"bitRate", 1411},
                               {"length", 1}};
  daemon_dir_.behave({{"loginDelayMs", 0},
                      {"searches",
                       {{"Courier Package Alb",
                         {{"responses",
                           {{{"username", "peer"},
                             {"fileCount", 1},
                             {"files", {file}},
                             {"hasFreeUploadSlot", true},
                             {"queueLength", 0},
                             {"uploadSpeed", 1000000}}}}}}}},
                      {"transfers",
                       {{remote,
                         {{"source", platform::path_to_utf8(song)},
                          {"queuedMs", 50},
                          {"transferMs", 50},
                          {"moveDelayMs", 50}}}}}});
  testing::install_standin_daemon(executable());
  ASSERT_TRUE(connect().ok());
  const platform::ProcessId first = *stored_pid();
  // Killed from outside, so the slot still holds the daemon as if it were running. The wait below
  // makes sure that its end can be noticed before the download asks for it.
  ASSERT_TRUE(platform::kill_process(first).ok());
  ASSERT_TRUE(eventually([&] { return stored_daemon_has_ended(); }));

  download::SpotifyTrack track;
  track.title = "Package";
  track.artists = {"Courier"};
  track.album = "Alb";
  testing::TempDir destination;
  const download::SpotifyDownloadOptions options{options_,
                                                 SoulseekTimings{.search_wait = 400ms,
                                                                 .search_stop_wait = 2s,
                                                                 .short_poll = 50ms,
                                                                 .request_timeout = 5s,
                                                                 .transfer_timeout = 10s,
                                                                 .transfer_poll_interval = 100ms,
                                                                 .delivery_wait = 3s}};
  // The coroutine takes its values by copy or move and only the app by reference, so its frame
  // owns what it uses. The optional is there because the runtime's future needs a type with a
  // default value.
  auto results = runtime_.block_on(
      [](App& app, std::shared_ptr<SlskdState> state, download::SpotifyDownloadRequest request,
         download::SpotifyDownloadOptions options)
          -> asio::awaitable<std::optional<Result<std::vector<download::SpotifyDownloadResult>>>> {
        co_return co_await download::download_spotify_tracks(
            app, std::move(state), std::move(request), download::download_spotify_track, options);
      }(app_, state_, {{track}, platform::path_to_utf8(destination.path())}, options));
  ASSERT_TRUE(results.has_value() && results->ok());
  ASSERT_EQ((*results)->size(), 1u);
  const auto& result = (**results)[0];
  // Getting the track from Soulseek needs a live daemon with a login, so this shows that the dead
  // one was replaced on the way. The status is printed because it tells why another source was
  // used.
  EXPECT_EQ(result.source, download::DownloadSource::kSoulseek) << result.status;
  EXPECT_EQ(result.status, "Concluído.");
  EXPECT_NE(stored_pid(), first) << "a fresh daemon";
}

}  // namespace
}  // namespace tavix::slskd
