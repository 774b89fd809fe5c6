// `download_from_youtube` and `download_spotify_tracks` by tavix-invoke, killed with SIGKILL
// during the yt-dlp download or during the conversion: after each kill no process of ours is
// left and no MP3 lies under a final name; the next run of the same track gets the plain name
// and leaves no part file, no work folder and no process, and the next start of any command
// removes the killed conversion's part file.
#include "download/kill_fixture.h"

namespace tavix::download {
namespace {

TEST_F(KillTest, YoutubeDownloadKilledWhileDownloadingAndWhileConverting) {
  const struct {
    std::string link;
    std::function<bool()> moment;
    std::string file_name;
  } cases[] = {
      {"https://youtu.be/slow-tone.m4a", [this] { return downloading(); },
       "Artista desconhecido - slow-tone.mp3"},
      {"https://youtu.be/long.m4a", [this] { return converting(); },
       "Artista desconhecido - long.mp3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    use_destination(c.file_name);
    Invocation killed = start("download_from_youtube", youtube_args(c.link, destination_));
    ASSERT_TRUE(reaches(killed, c.moment)) << "the run ended first";
    killed.kill();
    expect_after_kill();
    Invocation next = start("download_from_youtube", youtube_args(c.link, destination_));
    expect_after_next_run(next.reply(), c.file_name);
  }
}

// The fallback's download is the same yt-dlp run as the YouTube command's: its conversion is
// the moment left to try here.
TEST_F(KillTest, SpotifyDownloadKilledWhileConvertingTheFallback) {
  use_destination("Long");
  Invocation killed = start("download_spotify_tracks", spotify_args("Long", destination_));
  ASSERT_TRUE(reaches(killed, [this] { return converting(); })) << "the run ended first";
  killed.kill();
  expect_after_kill();
  Invocation next = start("download_spotify_tracks", spotify_args("Long", destination_));
  expect_after_next_run(next.reply(), "Band - Long.mp3");
}

// The part file of a conversion killed in one folder is gone after the next start, whatever
// that run does and wherever it downloads (here it only reads the settings).
TEST_F(KillTest, APartFileInAnEarlierDestinationIsSweptAtStart) {
  use_destination("Earlier");
  Invocation killed =
      start("download_from_youtube", youtube_args("https://youtu.be/long.m4a", destination_));
  ASSERT_TRUE(reaches(killed, [this] { return converting(); })) << "the run ended first";
  killed.kill();
  expect_after_kill();
  ASSERT_TRUE(has_entry(destination_, is_part_file));

  Invocation next = start("get_config", json::object());
  EXPECT_TRUE(next.reply().contains("ok"));
  EXPECT_FALSE(has_entry(destination_, is_part_file)) << "the killed run's part file is left";
}

}  // namespace
}  // namespace tavix::download
