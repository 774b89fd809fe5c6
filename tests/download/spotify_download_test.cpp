// The command's own steps around the jobs: the destination check and what reaches the reply
// and the events.
#include "download/track_jobs/spotify_download.h"

#include <gtest/gtest.h>

#include <future>

#include "lib/app.h"
#include "lib/runtime/runtime.h"
#include "lib/secrets.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"

namespace tavix::download {
namespace {

// GoogleTest builds a new fixture object for each test, so the data home, the destination folder,
// the recorded events and the slskd state all start fresh. A test that needs a clean slskd state
// within its own body has to replace `slskd_` itself.
class SpotifyDownloadTest : public ::testing::Test {
 protected:
  // The daemon tests put their config.json in this folder, so it is made before a test body runs.
  void SetUp() override { std::filesystem::create_directories(data_home_.app_dir()); }

  using Outcome = Result<std::vector<SpotifyDownloadResult>>;
  // Both parameters are taken by value: the coroutine runs detached, so its frame must own the
  // task and a share of the promise instead of pointing into the caller.
  static asio::awaitable<void> deliver(asio::awaitable<Outcome> task,
                                       std::shared_ptr<std::promise<Outcome>> out) {
    out->set_value(co_await std::move(task));
  }
  // Blocks the test thread until the command, running on `runtime_`, has replied. A test can pass
  // its own `job` to watch or change what happens for each track; by default the real one runs.
  Outcome download(SpotifyDownloadRequest request, TrackJob job = download_spotify_track) {
    auto out = std::make_shared<std::promise<Outcome>>();
    auto outcome = out->get_future();
    runtime_.spawn_detached(deliver(
        download_spotify_tracks(app_, slskd_, std::move(request), std::move(job), options_), out));
    return outcome.get();
  }
  // Reads the slot under its own lock. The reference to the state stays valid because `block_on`
  // returns only after the coroutine has finished.
  bool daemon_recorded() {
    return runtime_.block_on([](slskd::SlskdState& state) -> asio::awaitable<bool> {
      co_return (co_await state.slot.lock())->has_value();
    }(*slskd_));
  }

  testing::ScopedDataHome data_home_;
  testing::TempDir destination_;
  Runtime runtime_;
  testing::RecordingEvents events_;
  // Members are initialized in the order of declaration, so `runtime_` and `events_` have to stay
  // above the app that is built from them.
  App app_{runtime_, events_};
  std::shared_ptr<slskd::SlskdState> slskd_ = slskd::new_slskd_state();
  // The login wait is cut to fractions of a second, so that a daemon that never answers holds a
  // test up only briefly.
  SpotifyDownloadOptions options_{slskd::ConnectOptions{
      {}, slskd::LoginWait{std::chrono::milliseconds(300), std::chrono::milliseconds(50)}}};
};

TEST_F(SpotifyDownloadTest, AnEmptyListRepliesAnEmptyListAndSendsNoEvent) {
  // A real folder is passed because the destination is checked even for an empty list; only then
  // does the reply become a success holding no results.
  auto results = download({{}, platform::path_to_utf8(destination_.path())});
  ASSERT_TRUE(results.ok()) << results.error();
  EXPECT_TRUE(results->empty());
  EXPECT_TRUE(events_.events().empty());
  EXPECT_FALSE(daemon_recorded()) << "without a Soulseek user nothing is started";
}

TEST_F(SpotifyDownloadTest, AMissingDestinationIsNamedAsGivenAndNoJobStarts) {
  SpotifyTrack track;
  track.title = "Sossego";
  bool started = false;
  // Sets the flag and then forwards to the real job, so the flag tells whether the command got as
  // far as calling a job at all. Capturing by reference works since `download` waits for the
  // reply.
  const TrackJob job = [&started](std::shared_ptr<TrackJobShared> shared, SpotifyTrack t,
                                  std::filesystem::path destination) {
    started = true;
    return download_spotify_track(std::move(shared), std::move(t), std::move(destination));
  };
  // The blank at the end of the path is deliberate: finding it again in the message shows that the
  // text is neither trimmed nor normalized.
  auto results = download({{track}, "/nao/existe "}, job);
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(), "Pasta de destino não encontrada: /nao/existe ");
  EXPECT_FALSE(started);
  EXPECT_TRUE(events_.events().empty());
}

// Starting the daemon can take half a minute (an install, the login wait): a missing
// destination is told before it.
TEST_F(SpotifyDownloadTest, AMissingDestinationFailsBeforeTheDaemonStep) {
  // The test stores a real entry through `save_secret`, so it runs only where the environment
  // offers a keyring meant for tests.
  if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  // A daemon on another host is only recorded and waited for: no install, no process.
  testing::write_file(data_home_.app_dir() / "config.json",
                      R"({"soulseek_username":"dj","slskd_host":"127.0.0.9","slskd_port":9})");
  // The user name in the config and this password together make an account, without which the
  // daemon step would be passed over and the test would prove nothing.
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "senha").ok());
  auto missing = download({{}, "/nao/existe"});
  // Must be read between the two downloads: the second one records the daemon in the same
  // `slskd_`, after which the answer would be true whatever the first had done.
  const bool recorded_before_reply = daemon_recorded();
  auto present = download({{}, platform::path_to_utf8(destination_.path())});
  (void)delete_secret(kSoulseekPasswordEntry);
  (void)delete_secret(kSlskdApiKeyEntry);
  // The checks wait until the secrets are deleted, because a failed ASSERT returns at once and
  // would leave them in the keyring for later tests.
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Pasta de destino não encontrada: /nao/existe");
  EXPECT_FALSE(recorded_before_reply) << "the daemon step ran before the destination check";
  ASSERT_TRUE(present.ok()) << present.error();
  EXPECT_TRUE(daemon_recorded()) << "with a destination the daemon step runs; its failed login "
                                    "is dropped";
  EXPECT_TRUE(events_.events().empty());
}

// A daemon that could not be started or reached is said in each track's status, for the DJ to
// act on; no Soulseek account set up is no failure and keeps the plain texts.
TEST_F(SpotifyDownloadTest, ADaemonThatCouldNotBeUsedIsSaidInTheStatus) {
  if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "senha").ok());
  // Both cases name the same unreachable host and differ only in the user name. With it, the
  // reason for the failure is appended to the status; without it, the plain status is expected.
  const struct {
    const char* config;
    std::string status;
  } cases[] = {
      {R"({"soulseek_username":"dj","slskd_host":"127.0.0.9","slskd_port":9})",
       std::string(kNotFoundWithoutSoulseekStatus) +
           "Não foi possível acessar a API do slskd. Confira o host e a porta em Configurações "
           "avançadas."},
      {R"({"slskd_host":"127.0.0.9","slskd_port":9})", std::string(kNotFoundStatus)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    testing::write_file(data_home_.app_dir() / "config.json", c.config);
    // A new state for each case; otherwise the daemon recorded in the first would still be there
    // in the second.
    slskd_ = slskd::new_slskd_state();
    SpotifyTrack track;
    track.title = "Faixa que ninguém tem";
    track.artists = {"Ninguém"};
    // No yt-dlp finds it.
    const TrackJob job = [](std::shared_ptr<TrackJobShared> shared, SpotifyTrack t,
                            std::filesystem::path destination) {
      // Rebuilds the shared data with the same total, Soulseek source and report, but with a null
      // YouTube source, which leaves the track no other way to be found.
      auto without_youtube = std::make_shared<TrackJobShared>(
          shared->total, TrackSources{shared->sources.soulseek, nullptr}, shared->report);
      // The constructor is not given the failure, so it is copied by hand. Without this line the
      // first case would lose the reason its status is expected to end with.
      without_youtube->soulseek_failure = shared->soulseek_failure;
      return download_spotify_track(std::move(without_youtube), std::move(t),
                                    std::move(destination));
    };
    auto results = download({{track}, platform::path_to_utf8(destination_.path())}, job);
    ASSERT_TRUE(results.ok()) << results.error();
    ASSERT_EQ(results->size(), 1u);
    // The source is the same in both cases; only the status tells a failed daemon from an account
    // that was never set up.
    EXPECT_EQ((*results)[0].source, DownloadSource::kNotFound);
    EXPECT_EQ((*results)[0].status, c.status);
  }
  (void)delete_secret(kSoulseekPasswordEntry);
  (void)delete_secret(kSlskdApiKeyEntry);
}

// The path exists here, so a check for mere existence would let it through. It has to be a
// directory, and the message is the same as for a path that does not exist.
TEST_F(SpotifyDownloadTest, AFileInPlaceOfTheFolderIsNoDestination) {
  const auto file = destination_.path() / "arquivo";
  testing::write_file(file, "x");
  auto results = download({{}, platform::path_to_utf8(file)});
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(), "Pasta de destino não encontrada: " + platform::path_to_utf8(file));
}

}  // namespace
}  // namespace tavix::download
