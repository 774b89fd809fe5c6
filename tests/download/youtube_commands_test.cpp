// The two YouTube commands through the real dispatcher, with the yt-dlp stand-in beside the
// test program (as the real one lies beside ours).
#include "commands/youtube_commands.h"

#include <gtest/gtest.h>

#include <future>

#include "commands/register_commands.h"
#include "download/youtube_fixture.h"
#include "lib/app.h"
#include "media/audio_decoder.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/json_text.h"
#include "support/recording_events.h"

namespace tavix::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class YoutubeCommandsTest : public ::testing::Test {
 protected:
  // Encoding the tones and starting the media server is slow, so the whole suite shares one set.
  // Resetting it at the end also unsets the server's address in the environment.
  static void SetUpTestSuite() { media_ = std::make_unique<testing::YoutubeMedia>(); }
  static void TearDownTestSuite() { media_.reset(); }

  // Each test gets a new app, dispatcher and folders. The temp folder variable is set before any
  // command can run, and the destructor unsets it so that later tests are not pointed to a folder
  // that is gone.
  YoutubeCommandsTest() : app_(runtime_, events_), dispatcher_(app_) {
    register_commands(dispatcher_);
    // Work folders go here; the "%" checks the escaping of yt-dlp's output template.
    fs::create_directories(tmp_);
    fs::create_directories(dest_);
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, tmp_);
  }
  ~YoutubeCommandsTest() override {
    tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
  }

  // Turns the callback reply into a plain return value. The callback refers to the local promise,
  // which stays alive because get() waits here until the reply is set. A command that never
  // answered would hang the test.
  CommandReply call(const std::string& name, json args) {
    std::promise<CommandReply> answered;
    auto reply = answered.get_future();
    dispatcher_.dispatch(CommandCall{name, std::move(args), [&](CommandReply result) {
                                       answered.set_value(std::move(result));
                                     }});
    return reply.get();
  }
  std::vector<json> progress_events() const {
    std::vector<json> payloads;
    for (const auto& [name, payload] : events_.events()) {
      EXPECT_EQ(name, "youtube-download-progress");
      // Going through text gives a plain json value, whose objects compare equal whatever the
      // order of their keys.
      payloads.push_back(json::parse(payload.dump()));
    }
    return payloads;
  }

  static std::unique_ptr<testing::YoutubeMedia> media_;
  // Comes before tmp_ and dest_, whose initializers build on its path. Further down, events_ and
  // runtime_ precede app_, and app_ precedes dispatcher_, because each later one is built from the
  // earlier ones.
  testing::TempDir dir_;
  fs::path tmp_ = dir_.path() / "tmp%d";
  fs::path dest_ = dir_.path() / platform::path_from_utf8("Música");
  testing::RecordingEvents events_;
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
};
std::unique_ptr<testing::YoutubeMedia> YoutubeCommandsTest::media_;

TEST_F(YoutubeCommandsTest, CheckQualityRepliesTheProbeAndThePlan) {
  auto reply = call("check_youtube_quality", {{"url", "https://www.youtube.com/watch?v=dash"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  // The manifest of "dash" declares 129500 bits per second, reported here as 130, and the plan for
  // it is an MP3 of 192.
  EXPECT_EQ(reply->text(),
            R"({"title":"dash","artist":null,"source_codec":"mp4a.40.2","source_bitrate_kbps":130,)"
            R"("planned_mp3_bitrate_kbps":192})");
  reply = call("check_youtube_quality", {{"url", "https://www.youtube.com/watch?v=plain.m4a"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  // When the source states no bitrate, the reply has null rather than 0, and the plan is 320.
  EXPECT_EQ(testing::parsed(*reply).at("source_bitrate_kbps"), nullptr);
  EXPECT_EQ(testing::parsed(*reply).at("planned_mp3_bitrate_kbps"), 320);
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(YoutubeCommandsTest, DownloadSendsThePhasesInOrderAndLeavesOnlyTheMp3) {
  auto reply =
      call("download_from_youtube", {{"request",
                                      {{"url", "https://www.youtube.com/watch?v=dash"},
                                       {"destination_folder", platform::path_to_utf8(dest_)}}}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  const auto mp3 = dest_ / "Artista desconhecido - dash.mp3";
  // An ordered object keeps the fields as listed, so the comparison also fixes their order in the
  // reply. The artist is null here although the file name carries the fallback text.
  EXPECT_EQ(reply->text(), nlohmann::ordered_json({{"file_path", platform::path_to_utf8(mp3)},
                                                   {"title", "dash"},
                                                   {"artist", nullptr},
                                                   {"mp3_bitrate_kbps", 192}})
                               .dump());
  auto decoded = media::decode_audio_file(mp3);
  ASSERT_TRUE(decoded) << decoded.error();
  // The samples of the two channels are in one list, so half its size is the number of frames: 1.5
  // s at 44100 Hz is 66150. The margin of 2048 leaves room for the padding that encoders add.
  EXPECT_NEAR(static_cast<double>(decoded->samples.size()) / 2, 1.5 * 44100, 2048);
  EXPECT_TRUE(fs::is_empty(tmp_));  // the work folder is gone

  const auto events = progress_events();
  // The least possible is one event for each phase: resolving, downloading, converting and done.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), json({{"phase", "resolving_info"}, {"current", 0}, {"total", 0}}));
  // Checks what lies between the first event and the last two. With four events that is index 1
  // alone; the condition is written as i + 2 so that the unsigned size is not subtracted from.
  for (std::size_t i = 1; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i]["phase"], "downloading");
    EXPECT_EQ(events[i]["total"], 100);
  }
  EXPECT_EQ(events[events.size() - 3]["current"], 100);
  EXPECT_EQ(events[events.size() - 2],
            json({{"phase", "converting"}, {"current", 0}, {"total", 0}}));
  EXPECT_EQ(events.back(), json({{"phase", "done"}, {"current", 100}, {"total", 100}}));

  // The array form, and the same track again under the next free name.
  reply =
      call("download_from_youtube",
           {{"request", json::array({"https://youtu.be/dash", platform::path_to_utf8(dest_)})}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(testing::parsed(*reply).at("file_path"),
            platform::path_to_utf8(dest_ / "Artista desconhecido - dash (2).mp3"));
}

TEST_F(YoutubeCommandsTest, RefusalsComeBeforeAnyEvent) {
  // The first case is wrong in both link and folder and gets the link's error, so the link is
  // checked first.
  const struct {
    std::string url;
    std::string destination;
    std::string error;
  } cases[] = {
      {"https://vimeo.com/1", "/no/such/folder",
       "O link informado não parece ser um link do YouTube."},
      // yt-dlp would fetch 127.0.0.1 from the first and no YouTube page from the second.
      {"http://www.youtube.com\\@127.0.0.1:18999/x", platform::path_to_utf8(dir_.path()),
       "O link informado não parece ser um link do YouTube."},
      {"javascript://www.youtube.com/%0Aalert(1)", platform::path_to_utf8(dir_.path()),
       "O link informado não parece ser um link do YouTube."},
      {"https://youtu.be/dash", "/no/such/folder",
       "Pasta de destino não encontrada: /no/such/folder"},
      {"https://youtu.be/dash", "", "Pasta de destino não encontrada: "},
      {"https://youtu.be/dash", platform::path_to_utf8(dir_.path() / "file"),
       "Pasta de destino não encontrada: " + platform::path_to_utf8(dir_.path() / "file")},
  };
  // Has to exist before the loop runs: the last case names a path that is there but is a file, and
  // it is refused like a missing folder.
  testing::write_file(dir_.path() / "file", "x");
  for (const auto& c : cases) {
    auto reply = call("download_from_youtube",
                      {{"request", {{"url", c.url}, {"destination_folder", c.destination}}}});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), c.error);
  }
  // A link without its scheme is refused too, even though the host and the path would fit.
  auto reply = call("check_youtube_quality", {{"url", "youtube.com/watch?v=dash"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "O link informado não parece ser um link do YouTube.");
  reply = call("download_from_youtube", {{"request", {{"url", "https://youtu.be/dash"}}}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "invalid args `request` for command `download_from_youtube`: missing field "
            "`destination_folder`");
  reply = call("download_from_youtube", {{"request", 3}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(),
            "invalid args `request` for command `download_from_youtube`: invalid type: integer "
            "`3`, expected struct YoutubeDownloadRequest");
  // The recorder collects over the whole test, so this one check covers all the calls above.
  EXPECT_TRUE(events_.events().empty());
}

TEST_F(YoutubeCommandsTest, APlaylistLinkIsRefusedInWords) {
  const std::string link = "https://www.youtube.com/playlist?list=PLmix";
  const std::string text =
      "Esse link traz vários vídeos (uma playlist ou um canal). Só é possível baixar um vídeo "
      "por vez: use o link de um único vídeo.";
  // The link counts as a YouTube one, so the answer is the text about several videos and not the
  // one about a wrong link.
  const auto reply = call("check_youtube_quality", {{"url", link}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), text);
}

TEST_F(YoutubeCommandsTest, AFailedDownloadLeavesNoWorkFolder) {
  auto reply =
      call("download_from_youtube", {{"request",
                                      {{"url", "https://www.youtube.com/watch?v=missing"},
                                       {"destination_folder", platform::path_to_utf8(dest_)}}}});
  ASSERT_FALSE(reply.ok());
  // Searching backwards from position 0 can only match at the start, so this tests the prefix. The
  // rest of the message is not compared.
  EXPECT_EQ(reply.error().rfind("yt-dlp não conseguiu ler informações desse link: ", 0), 0u);
  // One event has gone out by then, unlike the refusals above, which send none.
  EXPECT_EQ(progress_events().size(), 1u);
  // The work folder is removed on failure as well, and no partial file reaches the destination.
  EXPECT_TRUE(fs::is_empty(tmp_));
  EXPECT_TRUE(fs::is_empty(dest_));
}

}  // namespace
}  // namespace tavix::commands
