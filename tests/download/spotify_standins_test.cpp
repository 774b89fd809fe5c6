// A whole Spotify download request against the stand-in daemon and the yt-dlp stand-in: both
// sources, the real conversions, and how many tracks the stand-ins saw at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "download/slskd/slskd_process.h"
#include "download/slskd/slskd_readiness.h"
#include "download/slskd_standins.h"
#include "download/track_jobs/spotify_download.h"
#include "lib/app.h"
#include "lib/runtime/runtime.h"
#include "media/media_fixtures.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/media_server.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"

namespace tavix::download {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// What the stand-ins hold for one track, and where it should come from.
struct Planned {
  const char* artist;
  const char* title;
  // Also decides who gets the track: serve_media() takes the kYoutube ones and start_daemon() the
  // kSoulseek ones. A kNotFound track goes to neither, so it is found nowhere.
  DownloadSource source;
};

// Soulseek peers share "{artist} - {title}.wav"; the media server has "{title}.m4a" for
// the search "{artist} {title}".
const Planned kPlan[] = {
    {"Ana", "Aurora", DownloadSource::kSoulseek}, {"Bia", "Brisa", DownloadSource::kYoutube},
    {"Caio", "Chuva", DownloadSource::kNotFound}, {"Duda", "Duna", DownloadSource::kSoulseek},
    {"Eva", "Eco", DownloadSource::kYoutube},
};

// One peer for each track, such as "Ana-peer", lets observed_spans() tell from the path of a
// transfer poll which track it belongs to.
std::string peer_of(const Planned& track) { return std::string(track.artist) + "-peer"; }
// The search answer and the transfer table both use this name, for example "@@m\Music\Ana -
// Aurora.wav". They have to agree exactly for the offered file to have a transfer behind it.
std::string remote_of(const Planned& track) {
  return std::string("@@m\\Music\\") + track.artist + " - " + track.title + ".wav";
}

// Reads one JSON value from each line. A file that cannot be opened gives an empty list, while a
// blank or broken line makes json::parse throw.
std::vector<json> json_lines(const fs::path& file) {
  std::vector<json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

class SpotifyStandinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Work folders of both sources are made under the system's temporary folder: ours.
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, temp_.path());
    fs::create_directories(data_home_.app_dir());
    fs::create_directories(destination_);
    serve_media();
    // A failed ASSERT in start_daemon() returns only from that function, but as a fatal failure
    // during SetUp() it still keeps the test body from running.
    start_daemon();
  }
  void TearDown() override {
    // The daemon is stopped while the runtime and the folders it works in still exist; the
    // fixture's members are destroyed only after TearDown().
    runtime_.block_on(slskd::stop_slskd_process(runtime_, *slskd_));
    tavix::testing::unset_env("TAVIX_TEST_MEDIA_URL");
    tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
  }

  void serve_media() {
    const fs::path root = media_.path();
    json search = json::object();
    for (const Planned& track : kPlan) {
      if (track.source != DownloadSource::kYoutube) continue;
      // A direct link's title is its file name: "Artist - Title", as a video of the track.
      const std::string video = std::string(track.artist) + " - " + track.title;
      testing::make_tone(root / (video + ".m4a"), {"-c:a", "aac", "-f", "mp4"});
      // The key is the search text, "Bia Brisa"; the value is the name of the file made above with
      // its spaces encoded for a link, "Bia%20-%20Brisa.m4a".
      search[std::string(track.artist) + " " + track.title] =
          std::string(track.artist) + "%20-%20" + track.title + ".m4a";
    }
    testing::write_file(root / "search.json", search.dump());
    // The server is an optional so that it can be started here, once the tones and search.json are
    // in its folder. Its address exists only from this point, so the variable is set after it.
    server_.emplace(TAVIX_TOOLS_DIR "/media-server/media_server.py", root, media_log_);
    tavix::testing::set_env("TAVIX_TEST_MEDIA_URL", server_->url());
  }

  void start_daemon() {
    // Two tables with different keys: searches by the text searched for, transfers by the remote
    // file name that the search answer offered.
    json searches = json::object();
    json transfers = json::object();
    fs::create_directories(root_.path() / "peers");
    for (const Planned& track : kPlan) {
      if (track.source != DownloadSource::kSoulseek) continue;
      const fs::path wav = root_.path() / "peers" / (std::string(track.title) + ".wav");
      testing::make_tone(wav, {"-c:a", "pcm_s16le", "-f", "wav"});
      // The size is taken from the real tone, so what the search answer promises matches the file
      // that the transfer delivers.
      const json file = {{"filename", remote_of(track)},
                         {"size", fs::file_size(wav)},
                         {"extension", "wav"},
                         {"bitRate", 1411},
                         {"length", 1}};
      searches[std::string(track.artist) + " " + track.title] = {{"responses",
                                                                  {{{"username", peer_of(track)},
                                                                    {"fileCount", 1},
                                                                    {"files", {file}},
                                                                    {"hasFreeUploadSlot", true},
                                                                    {"queueLength", 0},
                                                                    {"uploadSpeed", 1000000}}}}};
      // The planned delays add up to 50 + 100 + 50 = 200 ms, far below the transfer_timeout of 10
      // s and the delivery_wait of 3 s in options_.
      transfers[remote_of(track)] = {{"source", platform::path_to_utf8(wav)},
                                     {"queuedMs", 50},
                                     {"transferMs", 100},
                                     {"moveDelayMs", 50}};
    }
    // The behaviour is in place before the process starts, so no request can meet a daemon without
    // its tables.
    daemon_dir_.behave({{"loginDelayMs", 0}, {"searches", searches}, {"transfers", transfers}});

    const fs::path executable = root_.path() / "bin" / "slskd";
    testing::install_standin_daemon(executable);
    slskd::SlskdSettings settings;
    settings.host = "127.0.0.1";
    // A port picked at run time keeps the test from depending on a fixed one being free.
    settings.port = testing::free_port();
    settings.soulseek_username = "dj";
    settings.api_key = "5f0e1d2c-3b4a-4958-8776-a5b4c3d2e1f0";
    settings.app_dir = root_.path() / "data";
    settings.downloads_dir = root_.path() / "downloads";
    settings.incomplete_dir = root_.path() / "incomplete";
    for (const auto& dir : {settings.app_dir, settings.downloads_dir, settings.incomplete_dir}) {
      fs::create_directories(dir);
    }
    auto process = slskd::start_slskd_process(executable, settings);
    ASSERT_TRUE(process.ok()) << process.error();
    slskd::SlskdRuntime daemon;
    daemon.process.emplace(std::move(*process));
    daemon.base_url = slskd::slskd_base_url(settings.host, settings.port);
    daemon.api_key = settings.api_key;
    daemon.downloads_dir = settings.downloads_dir;
    // The test starts only with a daemon that is logged in. This wait is much longer than the 300
    // ms one in options_ because the process has only just been launched.
    const auto logged_in = runtime_.block_on(slskd::wait_for_slskd_login(
        runtime_, slskd::connection_of(daemon), slskd::LoginWait{10s, 50ms}));
    ASSERT_TRUE(logged_in.ok()) << logged_in.error();
    // Hands the running daemon to the shared state while holding the slot's lock; from then on
    // slskd_ owns the process, and TearDown() stops it through the same state. The lambda takes
    // everything as parameters because captures would live in the lambda object and not in the
    // coroutine's frame.
    runtime_.block_on(
        [](slskd::SlskdState& state, slskd::SlskdRuntime daemon) -> asio::awaitable<void> {
          *co_await state.slot.lock() = std::move(daemon);
        }(*slskd_, std::move(daemon)));
  }

  using Outcome = Result<std::vector<SpotifyDownloadResult>>;
  // Carries the result of a coroutine over to a waiting thread. The promise is shared, so it stays
  // alive for the coroutine whatever the caller's scope does.
  static asio::awaitable<void> deliver(asio::awaitable<Outcome> task,
                                       std::shared_ptr<std::promise<Outcome>> out) {
    out->set_value(co_await std::move(task));
  }
  // Blocks the calling thread in get() while the runtime does the work, so it is meant for the
  // test's thread and not for a coroutine on that runtime.
  Outcome download(std::vector<SpotifyTrack> tracks) {
    auto out = std::make_shared<std::promise<Outcome>>();
    auto outcome = out->get_future();
    SpotifyDownloadRequest request{std::move(tracks), platform::path_to_utf8(destination_)};
    runtime_.spawn_detached(deliver(
        download_spotify_tracks(app_, slskd_, std::move(request), download_spotify_track, options_),
        out));
    return outcome.get();
  }

  // When each track's work was first and last seen by the stand-ins: its first search on the
  // daemon, then its last transfer poll there or its last request to the media server.
  std::vector<std::pair<double, double>> observed_spans() {
    // Spans come out in kPlan order. The times come from two logs and are compared directly, so
    // both have to count from the same starting point.
    std::vector<std::pair<double, double>> spans;
    const std::vector<json> daemon = daemon_dir_.requests();
    const std::vector<json> media = json_lines(media_log_);
    for (const Planned& track : kPlan) {
      // Start values that the first match always replaces. For a track with no match they stay as
      // they are, and the check that first is below last fails.
      double first = 1e300;
      double last = 0;
      for (const json& request : daemon) {
        const std::string path = request["path"];
        const double at = request["time"];
        // The logged body is JSON kept as text, so it is parsed a second time, and only once
        // method and path show that it is a search. Matching on the title alone works because no
        // title in kPlan occurs in another track's search text.
        if (request["method"] == "POST" && path == "/api/v0/searches" &&
            json::parse(request["body"].get<std::string>())["searchText"].get<std::string>().find(
                track.title) != std::string::npos) {
          first = std::min(first, at);
        }
        if (request["method"] == "GET" && path == "/api/v0/transfers/downloads/" + peer_of(track)) {
          last = std::max(last, at);
        }
      }
      for (const json& request : media) {
        const std::string path = request["path"];
        const std::string query = request["query"];
        if (path == "/" + std::string(track.title) + ".m4a" ||
            (path == "/search" && query.find(track.title) != std::string::npos)) {
          // Uses the end of the request, so the time spent serving it still counts as work. The
          // media search is also what closes the span of "Chuva", which has no transfer to poll.
          last = std::max(last, request["end"].get<double>());
        }
      }
      EXPECT_LT(first, last) << track.title << " was seen by the stand-ins";
      spans.emplace_back(first, last);
    }
    return spans;
  }

  testing::TempDir temp_;
  testing::TempDir root_;
  testing::TempDir media_;
  testing::ScopedDataHome data_home_;
  testing::StandinDaemonDir daemon_dir_;
  // Built from root_, so it has to be declared after it. The accented folder name takes non-ASCII
  // text through the request, the conversions and the returned paths.
  const fs::path destination_ = root_.path() / platform::path_from_utf8("Músicas");
  const fs::path media_log_ = root_.path() / "media.jsonl";
  std::optional<testing::MediaServer> server_;
  Runtime runtime_;
  testing::RecordingEvents events_;
  // Declared after runtime_ and events_, which it is built from, and therefore destroyed before
  // them.
  App app_{runtime_, events_};
  std::shared_ptr<slskd::SlskdState> slskd_ = slskd::new_slskd_state();
  // The search waits are a fraction of a second, so a track with no peers moves on quickly. The
  // limits on requests, transfers and delivery stay in seconds, leaving room on a slow machine.
  SpotifyDownloadOptions options_{slskd::ConnectOptions{{}, slskd::LoginWait{300ms, 50ms}},
                                  slskd::SoulseekTimings{.search_wait = 300ms,
                                                         .search_stop_wait = 2s,
                                                         .short_poll = 50ms,
                                                         .request_timeout = 5s,
                                                         .transfer_timeout = 10s,
                                                         .transfer_poll_interval = 100ms,
                                                         .delivery_wait = 3s}};
};

TEST_F(SpotifyStandinsTest, FiveTracksFromBothSourcesTwoAtATime) {
  std::vector<SpotifyTrack> tracks;
  for (const Planned& planned : kPlan) {
    SpotifyTrack track;
    // Only id, title and artists are filled; the other fields keep their defaults, so the match
    // has to work without an album or a length.
    track.id = planned.title;
    track.title = planned.title;
    track.artists = {planned.artist};
    tracks.push_back(track);
  }
  const Outcome outcome = download(tracks);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const std::vector<SpotifyDownloadResult>& results = *outcome;

  // Stops the test on a wrong count, since the loop uses the same index for results and kPlan.
  ASSERT_EQ(results.size(), std::size(kPlan));
  std::vector<fs::path> written;
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(kPlan[i].title);
    EXPECT_EQ(results[i].title, kPlan[i].title) << "request order";
    EXPECT_EQ(results[i].artist, kPlan[i].artist);
    EXPECT_EQ(results[i].source, kPlan[i].source) << results[i].status;
    if (kPlan[i].source == DownloadSource::kNotFound) {
      EXPECT_FALSE(results[i].file_path);
      continue;
    }
    ASSERT_TRUE(results[i].file_path);
    const fs::path mp3 = *results[i].file_path;
    EXPECT_EQ(mp3, destination_ / (std::string(kPlan[i].artist) + " - " + kPlan[i].title + ".mp3"));
    EXPECT_GT(fs::file_size(mp3), 1000u);
    // "ID3" is the tag header at the start of an MP3 file, so the WAV and M4A sources were really
    // converted and tagged, not just renamed.
    EXPECT_EQ(testing::read_file(mp3).substr(0, 3), "ID3");
    written.push_back(mp3);
  }
  // The label describes what was downloaded, not the file written: this track came as WAV and its
  // result is an MP3.
  EXPECT_EQ(results[0].quality_label, "WAV (sem perdas)");
  EXPECT_TRUE(results[1].quality_label.starts_with("MP3 ")) << results[1].quality_label;

  std::vector<fs::path> in_destination;
  for (const auto& entry : fs::directory_iterator(destination_)) {
    in_destination.push_back(entry.path());
  }
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(written.begin(), written.end());
  std::sort(in_destination.begin(), in_destination.end());
  EXPECT_EQ(in_destination, written) << "nothing else is left in the destination";
  // SetUp() made this the system's temporary folder. Only names beginning with "tavix-" count as
  // leftovers; other programs may put their own files here.
  for (const auto& entry : fs::directory_iterator(temp_.path())) {
    EXPECT_FALSE(platform::path_to_utf8(entry.path().filename()).starts_with("tavix-"))
        << entry.path() << " was left behind";
  }

  std::vector<std::uint32_t> completed;
  for (const auto& [name, payload] : events_.events()) {
    ASSERT_EQ(name, "spotify-download-progress");
    EXPECT_EQ(payload["total"], 5);
    EXPECT_FALSE(payload["current_title"].get<std::string>().empty());
    completed.push_back(payload["completed"]);
  }
  // Sorted because the check is that each count from 1 to 5 is reported exactly once, not in which
  // order the events arrive. The track that was not found counts as completed too.
  std::sort(completed.begin(), completed.end());
  EXPECT_EQ(completed, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));

  // At each moment a track was first seen, how many had been seen and not yet ended.
  const auto spans = observed_spans();
  // The overlap can grow only when a track starts, so looking at the start times is enough to find
  // its peak.
  std::size_t most = 0;
  for (const auto& [start, end] : spans) {
    std::size_t running = 0;
    for (const auto& [other_start, other_end] : spans) {
      // A track counts itself, and one that ends at the very moment another starts no longer
      // counts. With spans 0-4, 1-3 and 3-6, the start at 3 finds the first and the third running,
      // which makes 2.
      if (other_start <= start && start < other_end) ++running;
    }
    most = std::max(most, running);
  }
  // Equality checks both sides: 3 would mean too many at once, and 1 that the tracks ran one after
  // another.
  EXPECT_EQ(most, 2u) << "two tracks at a time, never more";
}

}  // namespace
}  // namespace tavix::download
