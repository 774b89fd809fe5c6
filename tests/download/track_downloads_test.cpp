// Spreading a request's tracks over jobs: sources in order, two at a time, one event per track,
// results in request order.
#include "download/track_jobs/track_downloads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>

#include "lib/runtime/runtime.h"
#include "platform/path_text.h"
#include "support/json_text.h"

namespace tavix::download {
namespace {

SpotifyTrack track(std::string title, std::vector<std::string> artists = {"Tim Maia"}) {
  SpotifyTrack t;
  // The id is a copy taken before the title is moved out two lines down into its own field; with
  // the steps swapped, the id would be read from a moved-from string.
  t.id = title;
  t.title = std::move(title);
  t.artists = std::move(artists);
  return t;
}

// Suspends the coroutine on a timer of its own executor and holds no thread meanwhile, so other
// jobs can go on during the wait. The count of concurrent fetches relies on that.
asio::awaitable<void> pause(std::chrono::milliseconds duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

// Sources that find a title by its first letter ("S": Soulseek, "Y": YouTube), each taking
// the given time, and record how many tracks were being fetched at once. A title ending in "!"
// fails its Soulseek search (a reply too big). On YouTube, "R"
// fails its conversion (a read-only destination) and "M" runs out of memory on the blocking
// pool.
class FakeSources {
 public:
  // The runtime is kept only for the blocking pool, which the "M" titles of youtube() use.
  explicit FakeSources(Runtime& runtime) : runtime_(runtime) {}

  // Both lambdas capture this, so the object has to outlive every job that holds these sources.
  // They are plain functions that forward to static coroutines: the coroutine keeps self and its
  // arguments in its own frame, and so does not depend on the lambda object still being there when
  // it resumes.
  TrackSources sources() {
    return TrackSources{
        [this](SpotifyTrack t, std::string artist, std::filesystem::path destination) {
          return soulseek(this, std::move(t), std::move(artist), std::move(destination));
        },
        [this](std::string query, std::string title, std::string artist, slskd::TrackToFind,
               std::filesystem::path destination) {
          return youtube(this, std::move(query), std::move(title), std::move(artist),
                         std::move(destination));
        }};
  }

  // Soulseek delay by full title, 20 ms for a title that is not listed. It is read without the
  // lock, so a test fills it before it starts the download.
  std::map<std::string, std::chrono::milliseconds> delays;
  std::mutex mutex;  // guards what follows
  int active = 0;
  // The highest value that active has reached, which tells the test whether tracks overlapped and
  // by how much.
  int most_active = 0;
  std::vector<std::string> queries;
  std::vector<std::string> soulseek_artists;

 private:
  Runtime& runtime_;

  // Raises the count and the peak under one lock, so that no other fetch can change the count
  // between the two. With one fetch running, the second makes active 2 and the peak max(1, 2) = 2.
  // Each enter() needs its leave(), or later peaks would be too high.
  void enter() {
    std::lock_guard lock(mutex);
    most_active = std::max(most_active, ++active);
  }
  void leave() {
    std::lock_guard lock(mutex);
    --active;
  }
  std::chrono::milliseconds delay_of(const std::string& title) {
    auto found = delays.find(title);
    return found == delays.end() ? std::chrono::milliseconds(20) : found->second;
  }

  // Gives one of three outcomes: an error for a title ending in "!", nothing for a title that does
  // not start with "S", or a finished result. The "!" is tested first, so even a title such as
  // "S1!" would fail its search.
  static asio::awaitable<slskd::SoulseekOutcome> soulseek(FakeSources* self, SpotifyTrack t,
                                                          std::string artist,
                                                          std::filesystem::path destination) {
    self->enter();
    {
      // The lock ends with this block, before the wait. Held across co_await, it would stop the
      // other track's source, and the coroutine might resume on another thread than the one that
      // locked the mutex.
      std::lock_guard lock(self->mutex);
      self->soulseek_artists.push_back(artist);
    }
    co_await pause(self->delay_of(t.title));
    self->leave();
    if (t.title.ends_with("!")) {
      co_return make_error("A resposta do slskd é grande demais (mais de 32 MiB).");
    }
    if (!t.title.starts_with("S")) co_return std::nullopt;
    co_return SpotifyDownloadResult{t.title,
                                    artist,
                                    DownloadSource::kSoulseek,
                                    "FLAC 1411kbps",
                                    platform::path_to_utf8(destination / "s.mp3"),
                                    "Concluído."};
  }

  // Records the query, waits 5 ms and then goes by the title's first letter. A title with none of
  // the known letters, such as "N3", ends as nothing found, which is no error.
  static asio::awaitable<FallbackOutcome> youtube(FakeSources* self, std::string query,
                                                  std::string title, std::string,
                                                  std::filesystem::path destination) {
    self->enter();
    {
      std::lock_guard lock(self->mutex);
      self->queries.push_back(query);
    }
    co_await pause(std::chrono::milliseconds(5));
    self->leave();
    if (title.starts_with("R")) co_return make_error("Read-only file system (os error 30)");
    if (title.starts_with("M")) {
      // The lambda states its int return type because its body only throws. The exception comes
      // back through this co_await and leaves the coroutine, so an "M" title does not reach the
      // tests below.
      co_await run_blocking(self->runtime_, []() -> int { throw std::bad_alloc(); });
    }
    if (!title.starts_with("Y")) co_return std::nullopt;
    // The bitrate of 192 is what the tests see again as the label "MP3 192kbps".
    co_return FallbackFile{platform::path_to_utf8(destination / (title + ".mp3")), 192};
  }
};

// A job that fails abnormally for titles starting with "X", while it holds a permit.
asio::awaitable<SpotifyDownloadResult> crash_or_download(std::shared_ptr<TrackJobShared> shared,
                                                         SpotifyTrack t,
                                                         std::filesystem::path destination) {
  if (t.title.starts_with("X")) {
    // The permit is a local, so the throw below destroys it while the stack unwinds. The pause
    // before the throw lets the other tracks start while this permit is still taken.
    AsyncPermit permit = co_await shared->permits.acquire();
    co_await pause(std::chrono::milliseconds(10));
    throw std::runtime_error("sem memória");
  }
  // An asio awaitable does not start until it is awaited, and it can only be moved, which is why
  // the named job is passed on with std::move.
  auto job = download_spotify_track(std::move(shared), std::move(t), std::move(destination));
  co_return co_await std::move(job);
}

class TrackDownloadsTest : public ::testing::Test {
 protected:
  // Runs a whole request to its end and returns the results, leaving the events in progress_. A
  // test can pass its own job to replace the real one for every track.
  std::vector<SpotifyDownloadResult> download(std::vector<SpotifyTrack> tracks,
                                              TrackJob job = download_spotify_track) {
    // The total is taken from tracks.size() here, before the vector is moved into download_tracks.
    auto shared =
        std::make_shared<TrackJobShared>(static_cast<std::uint32_t>(tracks.size()), fake_.sources(),
                                         [this](const SpotifyDownloadProgress& progress) {
                                           // Events may come from several threads, so progress_
                                           // borrows the mutex of the fake sources. Once block_on
                                           // has returned, the tests read it without the lock.
                                           std::lock_guard lock(fake_.mutex);
                                           progress_.push_back(progress);
                                         });
    return runtime_.block_on(
        download_tracks(runtime_, shared, std::move(tracks), "/destino", std::move(job)));
  }

  // Declared before fake_, whose initializer takes a reference to it, and therefore destroyed
  // after it.
  Runtime runtime_;
  FakeSources fake_{runtime_};
  std::vector<SpotifyDownloadProgress> progress_;
};

TEST_F(TrackDownloadsTest, ResultsComeInRequestOrderTwoTracksAtATime) {
  // S1 keeps one of the two places for 400 ms. The other four pass through the second place in
  // about 95 ms: 25 each for Y2, N3 and Y4 (20 on Soulseek, 5 on YouTube) and 20 for S5.
  fake_.delays = {{"S1", std::chrono::milliseconds(400)}};  // the first finishes last
  const auto results = download({track("S1"), track("Y2"), track("N3"), track("Y4"), track("S5")});
  ASSERT_EQ(results.size(), 5u);
  const DownloadSource expected[] = {DownloadSource::kSoulseek, DownloadSource::kYoutube,
                                     DownloadSource::kNotFound, DownloadSource::kYoutube,
                                     DownloadSource::kSoulseek};
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].source, expected[i]) << i;
    // Rebuilds the title from its position: i = 1 gives "Y" and "2", so "Y2". Together with the
    // sources it shows that S1, though last to finish, is still the first result.
    EXPECT_EQ(results[i].title, std::string(1, "SYNYS"[i]) + std::to_string(i + 1));
  }
  // The destination joined with the file name, in the system's form.
  const auto y2_path = platform::path_to_utf8(platform::path_from_utf8("/destino") / "Y2.mp3");
  EXPECT_EQ(to_json(results[1]).text(),
            R"({"title":"Y2","artist":"Tim Maia","source":"youtube","quality_label":"MP3 192kbps",)"
            R"("file_path":)" +
                tavix::testing::json_text(y2_path).text() +
                R"(,"status":"Concluído (não encontrada no Soulseek; baixada do YouTube)."})");
  EXPECT_EQ(to_json(results[2]).text(),
            R"({"title":"N3","artist":"Tim Maia","source":"not_found","quality_label":"",)"
            R"("file_path":null,"status":"Não encontrada no Soulseek nem no YouTube."})");
  EXPECT_EQ(results[0].quality_label, "FLAC 1411kbps") << "a Soulseek result passes unchanged";

  // Exactly two: a peak of 1 would mean that the tracks ran one after another, and 3 that the
  // limit was not kept.
  EXPECT_EQ(fake_.most_active, 2);
  ASSERT_EQ(progress_.size(), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    // The count goes up by one per event in the order the events arrive, whichever track each one
    // is about.
    EXPECT_EQ(progress_[i].completed, i + 1);
    EXPECT_EQ(progress_[i].total, 5u);
  }
  EXPECT_EQ(progress_.back().current_title, "S1") << "events come in the order tracks finish";
  // S1 and S5 are absent because Soulseek had them, so YouTube was not asked. The list needs no
  // sorting: while S1 holds its place, the others go through one at a time.
  EXPECT_EQ(fake_.queries,
            (std::vector<std::string>{"ytsearch1:Tim Maia Y2", "ytsearch1:Tim Maia N3",
                                      "ytsearch1:Tim Maia Y4"}));
}

TEST_F(TrackDownloadsTest, ArtistTextAndSearchQuery) {
  // No artists and one empty artist are different cases: the empty list gets the fallback text,
  // while {""} joins to an empty string and stays empty.
  const auto results = download({track("N1", {}), track("N2", {"A", "B"}), track("N3", {""})});
  EXPECT_EQ(results[0].artist, "Artista desconhecido");
  EXPECT_EQ(results[1].artist, "A, B");
  EXPECT_EQ(results[2].artist, "");
  // Two tracks work at once, so the sources see them in either order.
  std::sort(fake_.soulseek_artists.begin(), fake_.soulseek_artists.end());
  std::sort(fake_.queries.begin(), fake_.queries.end());
  EXPECT_EQ(fake_.soulseek_artists, (std::vector<std::string>{"", "A, B", "Artista desconhecido"}));
  // The query is the prefix, the artist text, a space and the title, so the empty artist of N3
  // leaves a space right after the colon.
  EXPECT_EQ(fake_.queries, (std::vector<std::string>{"ytsearch1: N3", "ytsearch1:A, B N2",
                                                     "ytsearch1:Artista desconhecido N1"}));
}

TEST_F(TrackDownloadsTest, AnEmptyRequestRepliesNothingAndSendsNoEvent) {
  EXPECT_TRUE(download({}).empty());
  EXPECT_TRUE(progress_.empty());
}

TEST_F(TrackDownloadsTest, AJobThatCrashesGivesItsOwnItemAndTheOthersKeepTheirs) {
  // Wraps the crashing coroutine in the TrackJob signature, so the real download_tracks runs it
  // like any other job.
  const TrackJob crashing = [](std::shared_ptr<TrackJobShared> shared, SpotifyTrack t,
                               std::filesystem::path destination) {
    return crash_or_download(std::move(shared), std::move(t), std::move(destination));
  };
  const auto results = download({track("S1"), track("X2", {"A", "B"}), track("Y3")}, crashing);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].source, DownloadSource::kSoulseek);
  EXPECT_EQ(results[2].source, DownloadSource::kYoutube);
  // The title and the joined artists are still there although the job returned no result. The
  // number in the task name is the position counted from zero: X2 is the second track, hence #1.
  // The message is quoted inside the status, so its quotes appear escaped in the JSON.
  EXPECT_EQ(to_json(results[1]).text(),
            R"({"title":"X2","artist":"A, B","source":"not_found","quality_label":"",)"
            R"("file_path":null,"status":"Falha interna ao baixar faixa: task )"
            R"(download_spotify_track#1 panicked with message \"sem memória\""})");
}

// A conversion that fails is no "not found": its text is the track's status. A fault on the
// blocking pool ends only its own track, which is still counted and reported.
TEST_F(TrackDownloadsTest, AFailedConversionAndAnInternalFaultGiveTheirOwnStatus) {
  const auto results = download({track("R1"), track("M2", {"A"}), track("Y3")});
  ASSERT_EQ(results.size(), 3u);
  // The second raw string has the delimiter x because its text contains a parenthesis followed by
  // a quote, which would end a plain raw string too early.
  EXPECT_EQ(to_json(results[0]).text(),
            R"({"title":"R1","artist":"Tim Maia","source":"not_found","quality_label":"",)"
            R"x("file_path":null,"status":"Read-only file system (os error 30)"})x");
  // Here the status ends with the exception's own text and names no task, unlike the job that
  // crashed in the test above.
  EXPECT_EQ(to_json(results[1]).text(),
            R"({"title":"M2","artist":"A","source":"not_found","quality_label":"",)"
            R"("file_path":null,"status":"Falha interna ao baixar faixa: std::bad_alloc"})");
  EXPECT_EQ(results[2].source, DownloadSource::kYoutube);
  ASSERT_EQ(progress_.size(), 3u);
  std::vector<std::string> reported;
  for (const auto& progress : progress_) reported.push_back(progress.current_title);
  // The tracks overlap, so their events may come in another order than the request; only the set
  // of titles is compared.
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<std::string>{"M2", "R1", "Y3"}));
}

// A Soulseek search that failed is said in the status when YouTube does not make up for the
// track, and beside YouTube's when it does.
TEST_F(TrackDownloadsTest, AFailedSoulseekSearchIsSaidInTheStatus) {
  const std::string reason = "A resposta do slskd é grande demais (mais de 32 MiB).";
  // The three titles pair a failed search with no YouTube result, a failed search with a YouTube
  // file, and a search that worked but found nothing.
  const auto results = download({track("N!"), track("Y!"), track("N")});
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].source, DownloadSource::kNotFound);
  EXPECT_EQ(results[0].status, std::string(kNotFoundWithoutSoulseekStatus) + reason);
  EXPECT_EQ(results[1].source, DownloadSource::kYoutube);
  EXPECT_EQ(results[1].status, std::string(kYoutubeWithoutSoulseekStatus) + reason);
  // The plain status, without the reason, shows that a failed search marks only its own track and
  // not the rest of the request.
  EXPECT_EQ(results[2].status, kNotFoundStatus);
}

}  // namespace
}  // namespace tavix::download
