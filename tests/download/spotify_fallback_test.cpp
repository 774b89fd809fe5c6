// The YouTube way of a Spotify track through the yt-dlp stand-in and the real conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "download/spotify/track_sources.h"
#include "download/track_jobs/track_downloads.h"
#include "lib/runtime/runtime.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/temp_dir.h"
#include "youtube_fixture.h"

namespace tavix::download {
namespace {

// Builds a track with exactly one artist. The length stays 0 for tests in which it plays no part.
SpotifyTrack track(std::string id, std::string title, std::string artist,
                   std::uint64_t duration_ms = 0) {
  SpotifyTrack t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artists = {std::move(artist)};
  t.duration_ms = duration_ms;
  return t;
}

// The YouTube way alone (no daemon), with work folders under a temporary folder of its own.
class SpotifyFallbackRun {
 public:
  // `scratch_` is already built when this body runs, so the variable is set before any download
  // can ask for a work folder.
  SpotifyFallbackRun() {
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, scratch_.path());
  }
  // A destructor body runs before the members are destroyed, so the variable is unset while the
  // folder it names still exists.
  ~SpotifyFallbackRun() { tavix::testing::unset_env(tavix::testing::kTempFolderVariable); }

  std::vector<SpotifyDownloadResult> download(std::vector<SpotifyTrack> tracks) {
    // The total is taken from `tracks` in this statement, before the list is moved away in the
    // next. The new slskd state has no daemon recorded, so each track goes on to YouTube.
    auto shared = std::make_shared<TrackJobShared>(
        static_cast<std::uint32_t>(tracks.size()),
        soulseek_then_youtube(runtime_, slskd::new_slskd_state(),
                              YtDlpSidecar{testing::yt_dlp_stand_in()}),
        [](const SpotifyDownloadProgress&) {});
    return runtime_.block_on(
        download_tracks(runtime_, shared, std::move(tracks), destination_.path()));
  }

 private:
  // Members are destroyed in reverse order: the runtime goes first, while the folders and media
  // its work may use are still there.
  testing::TempDir scratch_;
  testing::YoutubeMedia media_;
  testing::TempDir destination_;
  Runtime runtime_;
};

// Sets up its own pieces in place of `SpotifyFallbackRun` because it has to look into the scratch
// folder and collect the progress. The first two tracks are equal in id, title and artist, so they
// compete for the same file name.
TEST(SpotifyFallbackTest, IdenticalTracksGetTheirOwnFilesAndNoWorkFolderStays) {
  testing::TempDir scratch;
  tavix::testing::set_env(tavix::testing::kTempFolderVariable, scratch.path());
  testing::YoutubeMedia media;
  testing::TempDir destination;
  Runtime runtime;
  std::mutex mutex;  // guards `completed`
  std::vector<std::uint32_t> completed;
  auto shared = std::make_shared<TrackJobShared>(
      3,
      soulseek_then_youtube(runtime, slskd::new_slskd_state(),
                            YtDlpSidecar{testing::yt_dlp_stand_in()}),
      [&](const SpotifyDownloadProgress& progress) {
        // Jobs may report from different runtime threads; the lock keeps each `push_back` whole.
        std::lock_guard lock(mutex);
        completed.push_back(progress.completed);
      });
  // The stand-in's search "Band Song" finds a video; any other finds nothing.
  const auto results = runtime.block_on(download_tracks(
      runtime, shared,
      {track("a", "Song", "Band"), track("a", "Song", "Band"), track("b", "Nada", "Ninguém")},
      destination.path()));
  // Unset before the first ASSERT, which returns on failure and would otherwise leave the variable
  // pointing at a deleted folder for the tests after it.
  tavix::testing::unset_env(tavix::testing::kTempFolderVariable);

  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].source, DownloadSource::kYoutube) << results[0].status;
  EXPECT_EQ(results[1].source, DownloadSource::kYoutube) << results[1].status;
  EXPECT_EQ(results[2].source, DownloadSource::kNotFound);
  // Both paths are optional and are dereferenced below, so the test stops here if either is empty.
  ASSERT_TRUE(results[0].file_path && results[1].file_path);
  EXPECT_NE(*results[0].file_path, *results[1].file_path) << "no file replaces the other";
  EXPECT_TRUE(std::filesystem::is_regular_file(*results[0].file_path));
  EXPECT_TRUE(std::filesystem::is_regular_file(*results[1].file_path));
  // The finished file lies directly in the destination, not in a subfolder.
  EXPECT_EQ(platform::path_from_utf8(*results[0].file_path).parent_path(), destination.path());
  EXPECT_TRUE(results[0].quality_label.starts_with("MP3 ") &&
              results[0].quality_label.ends_with("kbps"))
      << results[0].quality_label;
  EXPECT_EQ(results[0].status, "Concluído (não encontrada no Soulseek; baixada do YouTube).");
  // The order in which the reports arrive is not fixed, so it is sorted out of the comparison.
  // What remains is that each count from 1 to 3 came exactly once, which includes the track that
  // was not found.
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ(completed, (std::vector<std::uint32_t>{1, 2, 3}));
  // Only names with the work folder prefix count as leftovers; other entries in the scratch folder
  // are let be.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_FALSE(platform::path_to_utf8(entry.path().filename()).starts_with("tavix-yt-fallback-"))
        << entry.path() << " was left behind";
  }
}

TEST(SpotifyFallbackTest, AHitTooFarFromTheTracksLengthIsNotTaken) {
  // "Band Long" finds a video that says it lasts 200 s; "Band Song" one of unknown length.
  const struct {
    // Worked bounds: 15 % of 236 s is 35.4 s, so a gap of 36 s falls just outside. For 60 s the
    // same share is only 9 s, which makes 15 s the wider bound, and 140 s is far beyond it.
    const char* title;
    std::uint64_t duration_ms;
    DownloadSource source;
  } cases[] = {
      {"Long", 200'000, DownloadSource::kYoutube},
      {"Long", 236'000, DownloadSource::kNotFound},  // 36 s off, beyond 15 % of 236 s
      {"Long", 60'000, DownloadSource::kNotFound},   // 140 s off, beyond 15 s
      {"Song", 60'000, DownloadSource::kYoutube},    // the hit's length is not known
  };
  std::vector<SpotifyTrack> tracks;
  // The title doubles as the id, so three tracks share the id "Long". Results can therefore be
  // matched to cases only by position.
  for (const auto& c : cases) tracks.push_back(track(c.title, c.title, "Band", c.duration_ms));
  SpotifyFallbackRun run;
  const auto results = run.download(tracks);
  ASSERT_EQ(results.size(), std::size(cases));
  // Relies on `download_tracks` returning its results in the order of the tracks it was given.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].duration_ms);
    EXPECT_EQ(results[i].source, cases[i].source) << results[i].status;
    if (cases[i].source == DownloadSource::kNotFound) {
      EXPECT_EQ(results[i].status, "Não encontrada no Soulseek nem no YouTube.");
      EXPECT_EQ(results[i].file_path, std::nullopt);
    }
  }
}

TEST(SpotifyFallbackTest, AHitThatIsAnotherRecordingIsNotTaken) {
  // Each search finds "Band - Song": another artist's song of that title, the studio take of a
  // live title, and the track itself.
  SpotifyFallbackRun run;
  // The third track is the control: it gets the same hit and accepts it, which shows that the
  // first two are refused for their artist or title and not because the search came back empty.
  const auto results =
      run.download({track("ana", "Song", "Ana"), track("live", "Song (Live)", "Band"),
                    track("band", "Song", "Band")});
  ASSERT_EQ(results.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(results[i].source, DownloadSource::kNotFound) << results[i].title;
    EXPECT_EQ(results[i].status, "Não encontrada no Soulseek nem no YouTube.");
  }
  EXPECT_EQ(results[2].source, DownloadSource::kYoutube) << results[2].status;
}

TEST(SpotifyFallbackTest, TheLabelGivesTheBitrateTheMp3HasReally) {
  // Neither source tells its bitrate, so 320 kbit/s is planned; at 22,050 Hz LAME writes 160.
  SpotifyFallbackRun run;
  // 22,050 Hz belongs to MPEG-2, whose Layer III goes no higher than 160 kbit/s, so the planned
  // 320 cannot be kept for "Low". The label must come from the finished file; "Song" keeps its 320
  // and shows that the label is not a constant.
  const auto results = run.download({track("low", "Low", "Band"), track("song", "Song", "Band")});
  ASSERT_EQ(results.size(), 2u);
  // The source is asserted first, since a label says nothing about a track that was not
  // downloaded.
  ASSERT_EQ(results[0].source, DownloadSource::kYoutube) << results[0].status;
  EXPECT_EQ(results[0].quality_label, "MP3 160kbps");
  ASSERT_EQ(results[1].source, DownloadSource::kYoutube) << results[1].status;
  EXPECT_EQ(results[1].quality_label, "MP3 320kbps");
}

}  // namespace
}  // namespace tavix::download
