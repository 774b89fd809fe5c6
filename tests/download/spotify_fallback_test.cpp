// The YouTube way of a Spotify track through the yt-dlp stand-in and the real conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "download/mod/track_downloads.h"
#include "download/spotify/track_sources.h"
#include "lib/runtime/runtime.h"
#include "support/temp_dir.h"
#include "youtube_fixture.h"

namespace tavix::download {
namespace {

SpotifyTrack track(std::string id, std::string title, std::string artist) {
  SpotifyTrack t;
  t.id = std::move(id);
  t.title = std::move(title);
  t.artists = {std::move(artist)};
  return t;
}

TEST(SpotifyFallbackTest, IdenticalTracksGetTheirOwnFilesAndNoWorkFolderStays) {
  testing::TempDir scratch;
  setenv("TMPDIR", scratch.path().c_str(), 1);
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
        std::lock_guard lock(mutex);
        completed.push_back(progress.completed);
      });
  // The stand-in's search "Band Song" finds a video; any other finds nothing.
  const auto results = runtime.block_on(download_tracks(
      runtime, shared,
      {track("a", "Song", "Band"), track("a", "Song", "Band"), track("b", "Nada", "Ninguém")},
      destination.path()));
  unsetenv("TMPDIR");

  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].source, DownloadSource::kYoutube) << results[0].status;
  EXPECT_EQ(results[1].source, DownloadSource::kYoutube) << results[1].status;
  EXPECT_EQ(results[2].source, DownloadSource::kNotFound);
  ASSERT_TRUE(results[0].file_path && results[1].file_path);
  EXPECT_NE(*results[0].file_path, *results[1].file_path) << "no file replaces the other";
  EXPECT_TRUE(std::filesystem::is_regular_file(*results[0].file_path));
  EXPECT_TRUE(std::filesystem::is_regular_file(*results[1].file_path));
  EXPECT_EQ(std::filesystem::path(*results[0].file_path).parent_path(), destination.path());
  EXPECT_TRUE(results[0].quality_label.starts_with("MP3 ") &&
              results[0].quality_label.ends_with("kbps"))
      << results[0].quality_label;
  EXPECT_EQ(results[0].status, "Concluído (não encontrada no Soulseek; baixada do YouTube).");
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ(completed, (std::vector<std::uint32_t>{1, 2, 3}));
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("tavix-yt-fallback-"))
        << entry.path() << " was left behind";
  }
}

}  // namespace
}  // namespace tavix::download
