// `download_spotify_tracks` by tavix-invoke, killed with SIGKILL while the daemon that it
// started receives the track from a peer: the daemon must go with it too, and the partial file
// it leaves goes at the daemon's next start.
#include "download/kill_fixture.h"
#include "lib/secrets.h"
#include "platform/path_text.h"

namespace tavix::download {
namespace {

TEST_F(KillTest, SpotifyDownloadKilledDuringTheSoulseekTransfer) {
  if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  testing::install_standin_daemon(app_dir() / "bin" / "slskd");
  const std::string remote = "@@m\\Music\\Band - Peer.wav";
  const json file = {{"filename", remote},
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
                             {{remote,
                               {{"source", platform::path_to_utf8(media_->path() / "peer.wav")},
                                {"queuedMs", 0},
                                {"transferMs", 60000}}}}}})
                          .dump());
  testing::write_file(
      app_dir() / "config.json",
      json({{"soulseek_username", "dj"}, {"slskd_port", testing::free_port()}}).dump());
  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "senha").ok());
  use_destination("Peer");

  Invocation killed = start("download_spotify_tracks", spotify_args("Peer", destination_));
  const bool reached = reaches(killed, [&] { return receiving_from_peer(); });
  killed.kill();
  (void)delete_secret(kSoulseekPasswordEntry);
  (void)delete_secret(kSlskdApiKeyEntry);
  ASSERT_TRUE(reached) << "the run ended before the transfer";
  expect_after_kill();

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
  (void)delete_secret(kSoulseekPasswordEntry);
  (void)delete_secret(kSlskdApiKeyEntry);
  EXPECT_FALSE(fs::exists(partial)) << reply.dump();
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(no_process_left());
}

}  // namespace
}  // namespace tavix::download
