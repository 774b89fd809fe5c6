// The daemon's life against the whole program: tavix-invoke killed while it connects.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "download/slskd_standins.h"
#include "lib/secrets.h"
#include "platform/child_process.h"
#include "platform/process_identity.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tavix {
namespace {

using namespace std::chrono_literals;

class DaemonLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, but TearDown still runs.
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    testing::install_standin_daemon(home_.app_dir() / "bin" / "slskd");
    port_ = testing::free_port();
  }
  // The keyring outlasts the test, so the entries a connect may have saved are removed. The
  // results are dropped because after a skip or an early failure there may be nothing to delete.
  void TearDown() override {
    (void)delete_secret(kSoulseekPasswordEntry);
    (void)delete_secret(kSlskdApiKeyEntry);
  }
  std::vector<std::string> connect_arguments() const {
    const nlohmann::json request = {{"soulseek_username", "dj"}, {"soulseek_password", "senha"},
                                    {"share_enabled", false},    {"share_path", nullptr},
                                    {"host", "127.0.0.1"},       {"port", port_}};
    return {"connect_soulseek", nlohmann::json{{"request", request}}.dump()};
  }
  // The last line that the program printed: its reply.
  static std::string reply_of(const testing::ProgramOutput& run) {
    std::istringstream lines(run.out);
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    return last;
  }

  testing::ScopedDataHome home_;
  testing::StandinDaemonDir daemon_dir_;
  std::uint16_t port_ = 0;
};

TEST_F(DaemonLifetimeTest, KillingTheProgramEndsTheDaemonAndTheNextConnectWorks) {
  daemon_dir_.behave({{"loginDelayMs", 60'000}});  // the program stays in its login wait
  // Spawned rather than run to its end, because the test has to kill it halfway.
  auto invoke = platform::ChildProcess::spawn(TAVIX_INVOKE_PATH, connect_arguments(), {});
  ASSERT_TRUE(invoke.ok()) << invoke.error();
  const auto launch = daemon_dir_.launch();
  ASSERT_TRUE(launch.contains("pid"));
  // Kept for two checks: that this process ends, and that the second connect starts another one.
  const pid_t daemon = launch["pid"];
  // Waits until the daemon has its port, so the kill hits a running daemon and not one still
  // starting.
  ASSERT_TRUE(testing::eventually([&] { return testing::is_listening(port_); }, 20s));

  ASSERT_TRUE(invoke->kill().ok());
  ASSERT_TRUE(invoke->wait().ok());
  // The daemon is not this test's child, so it cannot be waited for; its end is seen when its pid
  // no longer gives a start time.
  EXPECT_TRUE(
      testing::eventually([&] { return !platform::process_started_at(daemon).has_value(); }, 10s))
      << "the daemon outlived the program";

  // A short login delay now lets the connect finish. It uses the same port, which a surviving
  // daemon would still hold.
  daemon_dir_.behave({{"loginDelayMs", 300}});
  const auto run = testing::run_program(TAVIX_INVOKE_PATH, connect_arguments());
  EXPECT_EQ(reply_of(run), R"({"ok":null})") << run.out << run.err;
  EXPECT_NE(daemon_dir_.launch()["pid"], daemon);
}

}  // namespace
}  // namespace tavix
