// `download_spotify_tracks` by tavix-invoke, killed with SIGKILL while the daemon that it
// started receives the track from a peer: the daemon must go with it too, the partial file it
// leaves goes at the daemon's next start, and the next run finds Soulseek usable at once.
#include "download/kill_fixture.h"
#include "lib/secrets.h"
#include "platform/path_text.h"

namespace tavix::download {
namespace {

class KillSoulseekTest : public KillTest {
 protected:
  static constexpr const char* kRemote = "@@m\\Music\\Band - Peer.wav";

  // The stand-in daemon installed, Soulseek configured, and a peer that sends "Band - Peer"
  // in `transfer_ms`.
  void use_soulseek(int transfer_ms) {
    testing::install_standin_daemon(app_dir() / "bin" / "slskd");
    send_in(transfer_ms);
    testing::write_file(
        app_dir() / "config.json",
        json({{"soulseek_username", "dj"}, {"slskd_port", testing::free_port()}}).dump());
    ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "senha").ok());
  }
  void send_in(int transfer_ms) {
    const json file = {{"filename", kRemote},
                       {"size", fs::file_size(media_->path() / "peer.wav")},
                       {"extension", "wav"},
                       {"bitRate", 1411},
                       {"length", 1}};
    const json responses = {{{"username", "peer"},
                             {"fileCount", 1},
                             {"files", {file}},
                             {"hasFreeUploadSlot", true},
                             {"queueLength", 0},
                             {"uploadSpeed", 1000000}}};
    testing::write_file(root_.path() / "daemon" / "behavior.json",
                        json({{"loginDelayMs", 0},
                              {"searches", {{"Band Peer", {{"responses", responses}}}}},
                              {"transfers",
                               {{kRemote,
                                 {{"source", platform::path_to_utf8(media_->path() / "peer.wav")},
                                  {"queuedMs", 0},
                                  {"transferMs", transfer_ms}}}}}})
                            .dump());
  }
  void forget_secrets() {
    (void)delete_secret(kSoulseekPasswordEntry);
    (void)delete_secret(kSlskdApiKeyEntry);
  }
  // Starts a run, kills it while the peer sends, and checks what the kill left.
  void kill_during_the_transfer() {
    Invocation killed = start("download_spotify_tracks", spotify_args("Peer", destination_));
    const bool reached = reaches(killed, [&] { return receiving_from_peer(); });
    killed.kill();
    ASSERT_TRUE(reached) << "the run ended before the transfer";
    expect_after_kill();
  }
};

TEST_F(KillSoulseekTest, SpotifyDownloadKilledDuringTheSoulseekTransfer) {
  if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  use_destination("Peer");
  ASSERT_NO_FATAL_FAILURE(use_soulseek(60000));
  ASSERT_NO_FATAL_FAILURE(kill_during_the_transfer());
  forget_secrets();

  // The next run without Soulseek: the same track from YouTube, under the plain name.
  testing::write_file(app_dir() / "config.json", "{}");
  Invocation next = start("download_spotify_tracks", spotify_args("Peer", destination_));
  expect_after_next_run(next.reply(), "Band - Peer.mp3");

  // The daemon's next start (a search that finds nothing on Soulseek) removes the partial file
  // of the killed transfer, and nothing that no transfer of ours asked for.
  const fs::path incomplete = app_dir() / "slskd" / "incomplete";
  const fs::path partial = incomplete / "peer" / "@@m" / "Music" / "Band - Peer.wav";
  ASSERT_TRUE(fs::is_regular_file(partial));
  const fs::path foreign = partial.parent_path() / "Other.wav";
  testing::write_file(foreign, "not ours");
  testing::write_file(root_.path() / "daemon" / "behavior.json",
                      json({{"loginDelayMs", 0}}).dump());
  testing::write_file(
      app_dir() / "config.json",
      json({{"soulseek_username", "dj"}, {"slskd_port", testing::free_port()}}).dump());
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "senha").ok());
  use_destination("Again");
  Invocation again = start("download_spotify_tracks", spotify_args("Peer", destination_));
  const json reply = again.reply();
  forget_secrets();
  EXPECT_FALSE(fs::exists(partial)) << reply.dump();
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(no_process_left());
}

// The killed daemon's connections linger in TIME_WAIT on its port: the port is free for the
// next daemon all the same, and the track comes from Soulseek.
TEST_F(KillSoulseekTest, SoulseekWorksRightAfterAKill) {
  if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  use_destination("Again");
  ASSERT_NO_FATAL_FAILURE(use_soulseek(60000));
  ASSERT_NO_FATAL_FAILURE(kill_during_the_transfer());

  send_in(0);
  Invocation next = start("download_spotify_tracks", spotify_args("Peer", destination_));
  const json reply = next.reply();
  forget_secrets();
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  EXPECT_EQ(reply["ok"][0]["source"], "soulseek") << reply.dump();
  EXPECT_EQ(reply["ok"][0]["status"], "Concluído.") << reply.dump();
  expect_after_next_run(reply, "Band - Peer.mp3");
}

}  // namespace
}  // namespace tavix::download
