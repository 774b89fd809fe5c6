// One track over Soulseek against the stand-in daemon: searches, ranking, transfer, delivery.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "download/slskd/slskd_process.h"
#include "download/slskd/slskd_readiness.h"
#include "download/slskd/soulseek_attempt.h"
#include "download/slskd/soulseek_search.h"
#include "download/slskd/soulseek_transfer.h"
#include "download/slskd_standins.h"
#include "lib/runtime/runtime.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace tavix::slskd {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Peers send paths with backslashes, which Linux does not treat as separators. The daemon delivers
// into a folder named after the last one, here "Courier".
constexpr char kRemote[] = "@@x\\Music\\Courier\\Courier - Package.wav";

// One peer offering one file. Slot, queue, speed and bit rate are the same in every reply, so
// candidates differ only by name, extension, user and size. The name needs an extension: it is cut
// from ".wav" to "wav", and substr(1) throws on an empty text.
json response(const std::string& user, const std::string& filename, std::uint64_t size) {
  return {{"username", user},
          {"fileCount", 1},
          {"files",
           json::array(
               {{{"filename", filename},
                 {"size", size},
                 {"extension",
                  platform::path_to_utf8(platform::path_from_utf8(filename).extension()).substr(1)},
                 {"bitRate", 1411},
                 {"length", 1}}})},
          {"hasFreeUploadSlot", true},
          {"queueLength", 0},
          {"uploadSpeed", 1000000}};
}

// Gives the queries "Courier Package Alb", "Courier Package" and "Package", in this order. The
// scripts below are keyed by these exact texts.
const TrackToFind kPackage{"Package", {"Courier"}, "Alb", 0};

template <class T>
asio::awaitable<std::optional<Result<T>>> optional_of(asio::awaitable<Result<T>> task) {
  co_return co_await std::move(task);
}

// Runs a task whose Result has no default value, which the runtime's future needs.
template <class T>
Result<T> run(Runtime& runtime, asio::awaitable<Result<T>> task) {
  // optional_of fills the optional whenever it returns, so it can be dereferenced without a check.
  // The Result inside may still hold an error.
  return *runtime.block_on(optional_of(std::move(task)));
}

class SoulseekDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* missing = testing::linux_children_missing()) GTEST_SKIP() << missing;
    // Work folders are made under the system's temporary folder: this test's own.
    tavix::testing::set_env(tavix::testing::kTempFolderVariable, temp_.path());
    fs::create_directories(destination_);
    testing::write_file(song_, testing::wav_bytes(11025));
    song_size_ = fs::file_size(song_);
  }
  void TearDown() override { tavix::testing::unset_env(tavix::testing::kTempFolderVariable); }

  // The stand-in started with `behavior` and stored in the state as a daemon of this machine
  // (with its downloads folder) or, when `remote`, as one on another host.
  void start(json behavior, bool remote = false) {
    // The daemon allows one instance per app folder: the one before goes first.
    runtime_.block_on(stop_slskd_process(runtime_, state_));
    // Login is immediate unless a test asks for a delay, so that starting costs no waiting time.
    if (!behavior.contains("loginDelayMs")) behavior["loginDelayMs"] = 0;
    daemon_dir_.behave(behavior);
    const fs::path executable = root_.path() / "bin" / "slskd";
    testing::install_standin_daemon(executable);
    settings_.host = "127.0.0.1";
    // A new port for each start, so a restart within one test does not depend on the old port
    // being free again.
    settings_.port = testing::free_port();
    settings_.soulseek_username = "dj";
    settings_.api_key = "5f0e1d2c-3b4a-4958-8776-a5b4c3d2e1f0";
    settings_.app_dir = root_.path() / "data";
    settings_.downloads_dir = root_.path() / "downloads";
    settings_.incomplete_dir = root_.path() / "incomplete";
    // The process is started directly here, without the connect step that otherwise creates these
    // folders.
    for (const auto& dir : {settings_.app_dir, settings_.downloads_dir, settings_.incomplete_dir}) {
      fs::create_directories(dir);
    }
    auto process = start_slskd_process(executable, settings_);
    ASSERT_TRUE(process.ok()) << process.error();
    SlskdRuntime daemon;
    daemon.process.emplace(std::move(*process));
    daemon.base_url = slskd_base_url(settings_.host, settings_.port);
    daemon.api_key = settings_.api_key;
    // This one field makes the daemon local. Without it there is no folder to take deliveries
    // from, and an attempt ends before its first search.
    if (!remote) daemon.downloads_dir = settings_.downloads_dir;
    const SlskdConnection connection = connection_of(daemon);
    const auto logged_in =
        runtime_.block_on(wait_for_slskd_login(runtime_, connection, LoginWait{10s, 50ms}));
    // A failed ASSERT leaves start() only, before the daemon is stored; the test body goes on and
    // finds an empty slot.
    ASSERT_TRUE(logged_in.ok()) << logged_in.error();
    runtime_.block_on(store(std::move(daemon)));
  }
  // Takes the daemon by value because it owns the process. It is put into the slot under the same
  // lock that the code under test takes.
  asio::awaitable<void> store(SlskdRuntime daemon) {
    auto slot = co_await state_.slot.lock();
    *slot = std::move(daemon);
  }
  SlskdConnection connection() { return run(runtime_, current_slskd_connection(state_)).value(); }

  // The attempt's download; none also when its search failed.
  std::optional<SoulseekDownload> attempt(const TrackToFind& track = kPackage,
                                          const std::string& artist = "Courier") {
    auto attempted = run(runtime_, fetch_track_from_soulseek(runtime_, state_, track, destination_,
                                                             artist, timings_));
    // A failed attempt and one that found nothing both become none. Tests that need the reason
    // call try_soulseek_download, whose outcome has the failure text.
    return attempted ? std::move(*attempted) : std::nullopt;
  }
  // Skips search and ranking and delivers into work_, so a test can ask for files that no search
  // would offer. The script still needs an entry for the file's name.
  Result<fs::path> transfer(const PeerFile& file) {
    return run(runtime_, download_from_peer(runtime_, state_, file, work_.path(), timings_));
  }

  // The recorded requests whose method is `method` and whose path starts with `path`.
  std::vector<json> requests(const std::string& method, const std::string& path) {
    std::vector<json> found;
    for (const json& request : daemon_dir_.requests()) {
      // A prefix match: "/api/v0/searches" also covers the paths below it. Callers narrow it with
      // a trailing slash or a full id.
      if (request["method"] == method && request["path"].get<std::string>().starts_with(path)) {
        found.push_back(request);
      }
    }
    return found;
  }
  // The search texts in the order they were sent. The body is recorded as text, so it is parsed a
  // second time.
  std::vector<std::string> search_texts() {
    std::vector<std::string> texts;
    for (const json& request : requests("POST", "/api/v0/searches")) {
      texts.push_back(json::parse(request["body"].get<std::string>())["searchText"]);
    }
    return texts;
  }
  // The order of the walk is not fixed. Callers therefore compare with at most one file, or only
  // count.
  std::vector<fs::path> files_below(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_directory()) files.push_back(entry.path());
    }
    return files;
  }
  // Looks only in temp_, which SetUp made the temporary folder; work folders have this prefix in
  // their names.
  bool work_folders_left() {
    for (const auto& entry : fs::directory_iterator(temp_.path())) {
      if (platform::path_to_utf8(entry.path().filename()).starts_with("tavix-slskd-")) return true;
    }
    return false;
  }
  json transfer_script(json extra = json::object()) {
    json script = {{"source", platform::path_to_utf8(song_)},
                   {"queuedMs", 50},
                   {"transferMs", 50},
                   {"moveDelayMs", 100}};
    // Keys in `extra` replace the defaults of the same name and the others stay: {"transferMs":
    // 2000} slows the transfer but keeps its source and the other delays.
    script.update(extra);
    return script;
  }
  // Only the query with the album has an answer. A test that sees this file transferred knows that
  // the first query was enough.
  json found_on_first_query() {
    return {{"searches",
             {{"Courier Package Alb", {{"responses", {response("peer", kRemote, song_size_)}}}}}},
            {"transfers", {{kRemote, transfer_script()}}}};
  }

  // Short enough that three searches without results wait about 1.2 s together, and long enough
  // for the delays of some 50 to 300 ms in the scripts. Tests that measure a deadline change
  // single values before their transfer.
  SoulseekTimings timings_{.search_wait = 400ms,
                           .search_stop_wait = 2s,
                           .short_poll = 50ms,
                           .request_timeout = 5s,
                           .transfer_timeout = 10s,
                           .transfer_poll_interval = 100ms,
                           .delivery_wait = 3s};
  // Declared first so that it is destroyed last: the state holds the daemon's process and has to
  // go before the runtime.
  Runtime runtime_;
  testing::TempDir root_;
  testing::TempDir temp_;
  testing::TempDir work_;
  testing::StandinDaemonDir daemon_dir_;
  SlskdSettings settings_;
  SlskdState state_;
  // This path and the next are built from root_, so they have to stay declared after it.
  const fs::path destination_ = root_.path() / "destination";
  const fs::path song_ = root_.path() / "fixtures" / "song.wav";
  std::uint64_t song_size_ = 0;
};

// The whole way of one track: one search, one enqueue, one delivery, one conversion. Besides the
// result it checks that the daemon, the downloads folder and the temporary folder are left empty.
TEST_F(SoulseekDownloadTest, BestFileBecomesTheMp3AndNothingIsLeftBehind) {
  start(found_on_first_query());
  download::SpotifyTrack track;
  track.title = "Package";
  track.artists = {"Courier"};
  track.album = "Alb";
  const auto outcome = runtime_.block_on(
      try_soulseek_download(runtime_, state_, track, destination_, "Courier", timings_));
  const auto& result = outcome.result;
  ASSERT_TRUE(result);
  const fs::path mp3 = destination_ / "Courier - Package.mp3";
  EXPECT_EQ(result->title, "Package");
  EXPECT_EQ(result->artist, "Courier");
  EXPECT_EQ(result->source, download::DownloadSource::kSoulseek);
  EXPECT_EQ(result->quality_label, "WAV (sem perdas)");
  EXPECT_EQ(result->file_path, platform::path_to_utf8(mp3));
  EXPECT_EQ(result->status, "Concluído.");
  // The full list of files, so a leftover WAV or a half-written MP3 fails here as well.
  EXPECT_EQ(files_below(destination_), std::vector<fs::path>{mp3});
  EXPECT_FALSE(work_folders_left());
  EXPECT_TRUE(files_below(settings_.downloads_dir).empty());

  EXPECT_EQ(search_texts(), std::vector<std::string>{"Courier Package Alb"});
  const auto starts = requests("POST", "/api/v0/searches");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["contentType"], "application/json");
  // The id is chosen on our side and sent with the start. It is read from that request to show
  // that the stop and the delete were for this very search.
  const std::string id = json::parse(starts[0]["body"].get<std::string>())["id"];
  EXPECT_EQ(requests("PUT", "/api/v0/searches/" + id).size(), 1u) << "stopped";
  EXPECT_EQ(requests("DELETE", "/api/v0/searches/" + id).size(), 1u) << "and deleted";
  const auto enqueues = requests("POST", "/api/v0/transfers/downloads/peer");
  ASSERT_EQ(enqueues.size(), 1u);
  // Name and size go back to the daemon just as the peer listed them, backslashes included; the
  // name is the key by which the peer finds its file.
  EXPECT_EQ(json::parse(enqueues[0]["body"].get<std::string>()),
            json::array({{{"filename", kRemote}, {"size", song_size_}}}));
}

TEST_F(SoulseekDownloadTest, RenamedDeliveryIsStillFound) {
  // A file of the same name already lies where the daemon delivers: it renames the new one.
  const fs::path earlier = root_.path() / "downloads" / "Courier" / "Courier - Package.wav";
  // Has to exist before the transfer ends, since the daemon renames a delivery only when the name
  // is taken at that moment.
  testing::write_file(earlier, "an earlier download");
  start(found_on_first_query());
  const auto download = attempt();
  ASSERT_TRUE(download);
  EXPECT_TRUE(fs::is_regular_file(download->file_path));
  // Only the earlier file is left. Had the code taken the delivery by its expected name, this one
  // would be missing and the renamed one would still be here.
  EXPECT_EQ(files_below(settings_.downloads_dir), std::vector<fs::path>{earlier});
  EXPECT_EQ(testing::read_file(earlier), "an earlier download");
  EXPECT_FALSE(work_folders_left());
}

// An empty script finds nothing for any text, so all the queries go out, from the most exact to
// the widest. Each search is stopped and deleted although it found nothing.
TEST_F(SoulseekDownloadTest, QueriesGoOutInOrderUntilOneFindsFiles) {
  start({});
  EXPECT_FALSE(attempt());
  EXPECT_EQ(search_texts(),
            (std::vector<std::string>{"Courier Package Alb", "Courier Package", "Package"}));
  EXPECT_EQ(requests("PUT", "/api/v0/searches/").size(), 3u);
  EXPECT_EQ(requests("DELETE", "/api/v0/searches/").size(), 3u);
  EXPECT_TRUE(requests("POST", "/api/v0/transfers/").empty());
  EXPECT_FALSE(work_folders_left());
}

// Ranking alone does not decide: a candidate also has to be acceptable as this artist's recording
// of this song. When the first in rank is not, the next one or the next query gets its turn.
TEST_F(SoulseekDownloadTest, RefusedCandidatesGiveWayToALaterRankOrALaterQuery) {
  // Scored 0.6 on the title alone, and first on quality: another artist's song.
  const std::string chainsmokers = "@@a\\Music\\02 - The Chainsmokers - Closer.flac";
  const std::string nin = "@@b\\Nine Inch Nails\\The Downward Spiral\\05 Closer.wav";
  // 1.0 times three penalties: 0.614, above the 0.6 of the real one.
  const std::string karaoke = "@@c\\Hits\\Adele - Hello (Karaoke Instrumental Cover).wav";
  const std::string adele = "@@d\\Adele\\25\\01 Hello.wav";
  // The title fits and the artist does not. In the query "Hello" it is listed ahead of the right
  // file, so taking the first reply would pick the wrong song.
  const std::string lionel = "@@e\\Lionel Richie - Hello.wav";
  // Artist and title matched, then "live" and "remix": 0.43.
  const std::string weak = "@@f\\Adele\\Someone Like You (Live) (Remix).wav";
  const std::string karaoke_21 = "@@c\\Hits\\Adele - Someone Like You (Karaoke).wav";
  struct Case {
    const char* name;
    TrackToFind track;
    // A query sent but not listed here simply finds nothing, such as "Adele Hello" in the fourth
    // case.
    std::map<std::string, std::vector<std::string>> found;  // query -> files, in reply order
    std::vector<std::string> queries_sent;
    // The remote name that has to be enqueued; none if nothing may be, even though files were
    // found.
    std::optional<std::string> taken;
  };
  // Each track has queries of its own, so that one daemon serves them all.
  const Case cases[] = {
      {"another artist's song first in rank",
       {"Closer", {"Nine Inch Nails"}, "The Downward Spiral", 0},
       {{"Nine Inch Nails Closer The Downward Spiral", {chainsmokers, nin}}},
       {"Nine Inch Nails Closer The Downward Spiral"},
       nin},
      {"another artist's song alone, the right one in the next query",
       {"Closer", {"Nine Inch Nails"}, "Closer to God", 0},
       {{"Nine Inch Nails Closer Closer to God", {chainsmokers}},
        {"Nine Inch Nails Closer", {nin}}},
       {"Nine Inch Nails Closer Closer to God", "Nine Inch Nails Closer"},
       nin},
      {"karaoke first in rank",
       {"Hello", {"Adele"}, "25", 0},
       {{"Adele Hello 25", {karaoke, adele}}},
       {"Adele Hello 25"},
       adele},
      {"karaoke alone, the right one in the last query",
       {"Hello", {"Adele"}, "Hello EP", 0},
       {{"Adele Hello Hello EP", {karaoke}}, {"Hello", {lionel, adele}}},
       {"Adele Hello Hello EP", "Adele Hello", "Hello"},
       adele},
      {"nothing acceptable in any query",
       {"Someone Like You", {"Adele"}, "21", 0},
       {{"Adele Someone Like You 21", {karaoke_21}},
        {"Adele Someone Like You", {weak}},
        {"Someone Like You", {lionel}}},
       {"Adele Someone Like You 21", "Adele Someone Like You", "Someone Like You"},
       std::nullopt},
  };
  // The scripts of all the cases are merged into one. A file used in several cases has the same
  // transfer script each time, so overwriting its entry changes nothing.
  json searches = json::object();
  json transfers = json::object();
  for (const Case& c : cases) {
    for (const auto& [query, files] : c.found) {
      json responses = json::array();
      for (const std::string& remote : files) {
        responses.push_back(response("peer", remote, song_size_));
        transfers[remote] = transfer_script();
      }
      searches[query] = {{"responses", responses}};
    }
  }
  start({{"searches", searches}, {"transfers", transfers}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto download = attempt(c.track, c.track.artists.front());
    EXPECT_EQ(search_texts(), c.queries_sent);
    const auto enqueues = requests("POST", "/api/v0/transfers/downloads/peer");
    if (c.taken) {
      EXPECT_TRUE(download);
      // Exactly one enqueue: a refused candidate is dropped by its name alone and never requested
      // from the peer.
      ASSERT_EQ(enqueues.size(), 1u);
      EXPECT_EQ(json::parse(enqueues[0]["body"].get<std::string>())[0]["filename"], *c.taken);
    } else {
      EXPECT_FALSE(download);
      EXPECT_TRUE(enqueues.empty());
    }
    EXPECT_FALSE(work_folders_left());
    // Empties the request log for the next case, because search_texts() and requests() read all of
    // it. The daemon keeps running.
    fs::remove(daemon_dir_.path() / "requests.jsonl");
  }
}

// A search that breaks ends the attempt, so that a failing daemon is not asked two more times. A
// 404 with a JSON error is different: it counts as a query without files, and the other two still
// go out.
TEST_F(SoulseekDownloadTest, FailedSearchRequestsEndTheAttempt) {
  struct Case {
    const char* name;
    json script;
    std::size_t searches_sent;
  };
  const Case cases[] = {
      {"start answered 500", {{"startStatus", 500}}, 1},
      {"responses not JSON", {{"responsesReply", {{"status", 200}, {"body", "<html>"}}}}, 1},
      {"responses 404 with a JSON error",
       {{"responsesReply", {{"status", 404}, {"body", R"({"error":"gone"})"}}}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first query is scripted to fail. The other two would be answered normally, so a
    // count of 1 means that they were not sent.
    start({{"searches", {{"Courier Package Alb", c.script}}}});
    EXPECT_FALSE(attempt());
    EXPECT_EQ(search_texts().size(), c.searches_sent);
    EXPECT_FALSE(work_folders_left());
    std::filesystem::remove(daemon_dir_.path() / "requests.jsonl");
  }
}

// Replies padded with blanks ahead of their JSON: well past a limit, each is cut off while it
// arrives, and the step fails with the limit's text.
constexpr std::size_t kMiB = 1024 * 1024;

// Search replies may be much longer than others: 8 MiB, twice the 4 MiB allowed elsewhere, has to
// pass, and 80 MiB has to stop at 32. The query is run directly because attempt() would hide the
// error text.
TEST_F(SoulseekDownloadTest, SearchResponsesHaveALimitOfTheirOwn) {
  struct Case {
    std::size_t padding;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {8 * kMiB, std::nullopt},  // more than any other reply may hold
      {80 * kMiB, "A resposta do slskd é grande demais (mais de 32 MiB)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.padding);
    json behavior = found_on_first_query();
    behavior["replyPadding"] = {{"responses", c.padding}};
    start(behavior);
    const auto candidates =
        run(runtime_, run_search_query(runtime_, connection(), "Courier Package Alb", timings_));
    if (c.error) {
      ASSERT_FALSE(candidates.ok());
      EXPECT_EQ(candidates.error(), *c.error);
      const std::string path = requests("GET", "/api/v0/searches/").back()["path"];
      // The daemon could not send the whole reply, so the limit works while reading and not after
      // 80 MiB have been stored.
      EXPECT_EQ(testing::replies_cut_short(daemon_dir_, path), 1u);
    } else {
      ASSERT_TRUE(candidates.ok()) << candidates.error();
      // Blanks ahead of JSON are valid, so the padded reply is still read in full and gives its
      // one file.
      EXPECT_EQ(candidates->size(), 1u);
    }
  }
}

// A search reply past its limit, and a received file that is no audio, end the attempt with
// their texts, for the track's status.
TEST_F(SoulseekDownloadTest, AFailedSearchOrFileIsTheAttemptsReason) {
  const fs::path playlist = root_.path() / "fixtures" / "playlist.wav";
  // A playlist in text form under a .wav name. The reply states its real size, so the transfer
  // succeeds and only the look at the content can refuse it.
  testing::write_file(playlist, "#EXTM3U\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n");
  json too_big = found_on_first_query();
  too_big["replyPadding"] = {{"responses", 80 * kMiB}};
  const json no_audio = {
      {"searches",
       {{"Courier Package Alb",
         {{"responses", {response("peer", kRemote, fs::file_size(playlist))}}}}}},
      {"transfers", {{kRemote, transfer_script({{"source", platform::path_to_utf8(playlist)}})}}}};
  const struct {
    json behavior;
    std::string failure;
  } cases[] = {
      {too_big, "A resposta do slskd é grande demais (mais de 32 MiB)."},
      {no_audio, "Formato de áudio não reconhecido: "},
  };
  download::SpotifyTrack track;
  track.title = "Package";
  track.artists = {"Courier"};
  track.album = "Alb";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    start(c.behavior);
    const auto outcome = runtime_.block_on(
        try_soulseek_download(runtime_, state_, track, destination_, "Courier", timings_));
    EXPECT_FALSE(outcome.result);
    ASSERT_TRUE(outcome.failure);
    // Compares the beginning only, since the text for an unknown format goes on with details after
    // the colon.
    EXPECT_EQ(outcome.failure->rfind(c.failure, 0), 0u) << *outcome.failure;
    EXPECT_FALSE(work_folders_left());
  }
}

// 24 MiB lies over the general 4 MiB but under the 32 MiB for searches, so this also shows that
// the transfer list does not get the larger limit.
TEST_F(SoulseekDownloadTest, TransferListPastItsLimitEndsTheTransfer) {
  start({{"transfers", {{kRemote, transfer_script()}}},
         {"replyPadding", {{"transfers", 24 * kMiB}}}});
  const auto outcome = transfer({"peer", kRemote, song_size_});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "A resposta do slskd é grande demais (mais de 4 MiB).");
  EXPECT_GE(testing::replies_cut_short(daemon_dir_, "/api/v0/transfers/downloads/peer"), 1u);
}

// Both fields are needed later: the user is part of the enqueue address and the size is part of
// its body. Without them a candidate cannot be requested, so the search goes on as if it had found
// nothing.
TEST_F(SoulseekDownloadTest, CandidatesWithoutUserNameOrSizeAreNotChosen) {
  json unnamed = response("", kRemote, song_size_);
  json sizeless = response("peer", kRemote, song_size_);
  sizeless["files"][0].erase("size");
  start({{"searches", {{"Courier Package Alb", {{"responses", {unnamed, sizeless}}}}}}});
  EXPECT_FALSE(attempt());
  EXPECT_EQ(search_texts().size(), 3u) << "a query with only such files found nothing";
  EXPECT_TRUE(requests("POST", "/api/v0/transfers/").empty());
}

// Its files would land on the other machine, out of reach. The attempt has to end before any
// search goes out, though this script would find the file.
TEST_F(SoulseekDownloadTest, DaemonOnAnotherHostIsNotTried) {
  start(found_on_first_query(), /*remote=*/true);
  EXPECT_FALSE(attempt());
  EXPECT_TRUE(search_texts().empty());
}

TEST_F(SoulseekDownloadTest, TwoAttemptsAtOnceNeverTripTheDaemonsOneStartAtATime) {
  const std::string other = "@@y\\Music\\Ana\\Ana - Harbour.wav";
  json behavior = found_on_first_query();
  // Holding each start for 300 ms makes the two attempts overlap at this step. A start refused by
  // the daemon would end its attempt, so both succeed only if the starts wait for each other.
  behavior["searchStartMs"] = 300;
  behavior["enqueueMs"] = 300;
  behavior["searches"]["Ana Harbour"] = {{"responses", {response("ana", other, song_size_)}}};
  behavior["transfers"][other] = transfer_script();
  start(behavior);
  // With an empty album the first query is "Ana Harbour", without a trailing blank; the script is
  // keyed by that text.
  const TrackToFind harbour{"Harbour", {"Ana"}, "", 0};
  // attempt() blocks its thread, so each gets one of its own. Both share the runtime and the
  // state, and with it whatever keeps their starts apart.
  auto first = std::async(std::launch::async, [&] { return attempt(); });
  auto second = std::async(std::launch::async, [&] { return attempt(harbour); });
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  EXPECT_EQ(files_below(destination_).size(), 2u);
  EXPECT_FALSE(work_folders_left());
}

// Each of these end states has to be seen as a failure by its second word. If one were missed, the
// poll would go on to the deadline and report a timeout instead.
TEST_F(SoulseekDownloadTest, EveryFailureWordEndsThePollAtOnce) {
  struct Case {
    json script;
    std::uint64_t size;
    const char* state;
  };
  const Case cases[] = {
      {{{"outcome", "Errored"}}, song_size_, "Completed, Errored"},
      {{{"outcome", "TimedOut"}}, song_size_, "Completed, TimedOut"},
      {{{"outcome", "Cancelled"}}, song_size_, "Completed, Cancelled"},
      {{{"outcome", "Rejected"}}, song_size_, "Completed, Rejected"},
      {json::object(), song_size_ + 1, "Completed, Aborted"},  // the size the peer sends differs
  };
  json transfers = json::object();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    transfers["Music\\f" + std::to_string(i) + ".wav"] = transfer_script(cases[i].script);
  }
  // Well above the 5 s checked below, so a quick end can only come from the failure word and not
  // from the deadline.
  timings_.transfer_timeout = 20s;
  start({{"transfers", transfers}});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "Music\\f" + std::to_string(i) + ".wav";
    const auto started = std::chrono::steady_clock::now();
    const auto outcome = transfer({"peer", name, cases[i].size});
    ASSERT_FALSE(outcome.ok()) << cases[i].state;
    EXPECT_EQ(outcome.error(),
              "Download de '" + name + "' de peer falhou no Soulseek (" + cases[i].state + ").");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << cases[i].state;
  }
  EXPECT_TRUE(files_below(work_.path()).empty());
}

// The state never becomes final, so only the deadline can end this. At one poll every 100 ms about
// 15 fit into 1.5 s; asking for 5 leaves room for a slow machine.
TEST_F(SoulseekDownloadTest, UnfinishedTransferRunsToItsDeadline) {
  timings_.transfer_timeout = 1500ms;
  start({{"transfers", {{kRemote, transfer_script({{"outcome", "never"}})}}}});
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = transfer({"peer", kRemote, song_size_});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(),
            std::string("Download de '") + kRemote + "' de peer não terminou a tempo no Soulseek.");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_GE(requests("GET", "/api/v0/transfers/downloads/peer").size(), 5u) << "polled meanwhile";
}

TEST_F(SoulseekDownloadTest, ATransferGivenUpOnIsCancelledAndLeavesNothingInTheDownloads) {
  // Left alone, the daemon finishes each of these later and keeps the file in its downloads.
  struct Case {
    const char* name;
    std::string remote;
    json script;
    const char* error;  // a part of the step's text
    // Makes the last step fail: the transfer finishes and is delivered, but the folder it should
    // be moved into does not exist.
    bool work_folder_gone;
  };
  const Case cases[] = {
      {"not finished in time",
       "@@x\\Music\\A\\Slow.wav",
       {{"transferMs", 2000}},
       "não terminou a tempo",
       false},
      {"failed, then retried by the daemon",
       "@@x\\Music\\B\\Flaky.wav",
       {{"outcome", "Errored"}, {"retryAfterMs", 1000}},
       "falhou no Soulseek (Completed, Errored)",
       false},
      {"delivered, but not taken into the work folder", "@@x\\Music\\C\\Stuck.wav", json::object(),
       "No such file", true},
  };
  json transfers = json::object();
  for (const Case& c : cases) transfers[c.remote] = transfer_script(c.script);
  // Shorter than the 2000 ms of the slow transfer, and long enough for the other two, which end
  // after about 100 ms.
  timings_.transfer_timeout = 1s;
  start({{"transfers", transfers}});
  const SlskdConnection daemon = connection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PeerFile file{"peer", c.remote, song_size_};
    const fs::path work = c.work_folder_gone ? work_.path() / "gone" : work_.path();
    const auto outcome = run(runtime_, download_from_peer(runtime_, state_, file, work, timings_));
    ASSERT_FALSE(outcome.ok());
    EXPECT_NE(outcome.error().find(c.error), std::string::npos) << outcome.error();
    const auto cancels = requests("DELETE", "/api/v0/transfers/downloads/peer/");
    ASSERT_EQ(cancels.size(), 1u);
    // Cancelling alone would leave the entry in the daemon's list; with this query it is removed
    // too, which the lookup below confirms.
    EXPECT_EQ(cancels[0]["query"], "remove=true");
    const auto listed =
        run(runtime_, fetch_transfer_state(runtime_, daemon, file, std::nullopt, 5s));
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_FALSE(*listed) << "the daemon forgot the transfer";
    fs::remove(daemon_dir_.path() / "requests.jsonl");
  }
  // Past the moment the daemon would have delivered the first two.
  std::this_thread::sleep_for(2500ms);
  // The slow file would arrive about 2.15 s after its enqueue (50 + 2000 + 100 ms) and the retried
  // one after its extra second. Both moments have passed, so an empty folder means that the cancel
  // worked.
  EXPECT_TRUE(files_below(settings_.downloads_dir).empty());
}

// The daemon answers 201 but lists the file among the failed ones. The body has to be read, since
// the status alone looks like success and the poll would wait for a transfer that does not exist.
TEST_F(SoulseekDownloadTest, EnqueueRefusals) {
  start({{"transfers", {{kRemote, transfer_script({{"failEnqueue", true}})}}}});
  const auto listed_as_failed = transfer({"peer", kRemote, song_size_});
  ASSERT_FALSE(listed_as_failed.ok());
  EXPECT_EQ(listed_as_failed.error(),
            std::string("Soulseek recusou o download de '") + kRemote + "' de peer (201 Created).");
  EXPECT_TRUE(requests("GET", "/api/v0/transfers/").empty()) << "nothing to poll";
}

TEST_F(SoulseekDownloadTest, UserNamesGoOutAsOnePercentEncodedSegment) {
  start({});
  struct Case {
    const char* user;
    const char* segment;
  };
  // Escapes are made per UTF-8 byte: "é" gives two and "€" three. An escaped slash keeps "a/b" in
  // one segment, and escaped dots keep ".." from being resolved as the parent folder, which would
  // change the address.
  const Case cases[] = {{"DJ Zeca 2", "DJ%20Zeca%202"},
                        {"Zoé", "Zo%C3%A9"},
                        {"€", "%E2%82%AC"},
                        {"a/b", "a%2Fb"},
                        {"..", "%2E%2E"}};
  for (const Case& c : cases) {
    const PeerFile file{c.user, "Music\\x.wav", 1};
    const SlskdConnection daemon = connection();
    const auto state =
        run(runtime_, fetch_transfer_state(runtime_, daemon, file, std::nullopt, 5s));
    ASSERT_TRUE(state.ok()) << c.user << ": " << state.error();
    EXPECT_FALSE(*state) << "404 with an empty body: no entry yet";
  }
  const auto polls = requests("GET", "/api/v0/transfers/downloads/");
  // One poll for each case in the order sent, so the index below pairs each path with its user.
  ASSERT_EQ(polls.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(polls[i]["path"], std::string("/api/v0/transfers/downloads/") + cases[i].segment);
  }
}

// The name with a zero byte is built with its length, 32: 11 characters up to the last backslash
// and 21 for the file name. Without the length it would end at the zero byte, as "@@x\Mu".
TEST_F(SoulseekDownloadTest, HostileRemoteNamesNeverReachOutsideTheWorkFolder) {
  // The daemon delivers each of these somewhere; none may make us take a file from outside
  // its delivery folder, or put one anywhere but the work folder.
  const std::string names[] = {
      "@@x\\..\\..\\Courier - Package.wav",
      "@@x\\Music\\..\\Courier - Package.wav",
      "@@x/../../Courier - Package.wav",
      std::string("@@x\\Mu\0sic\\Courier - Package.wav", 32),
      "@@x\\Music\\Courier\\..",
      "@@x\\Music\\Courier\\",
  };
  json transfers = json::object();
  for (const std::string& name : names) transfers[name] = transfer_script();
  transfers["@@x\\Music\\Huge.wav"] = transfer_script();
  // Bait where a careless lookup would end: a last folder of ".." leads from the downloads folder
  // to this one, and a dropped folder leads to the file below. Either would be taken as the
  // delivery.
  testing::write_file(root_.path() / "Courier - Package.wav", "bait");
  testing::write_file(root_.path() / "downloads" / "Courier - Package.wav", "bait");
  // Each of the six names waits this long for a delivery that is not found: about 3 s in all
  // instead of 18.
  timings_.delivery_wait = 500ms;
  start({{"transfers", transfers}});
  for (const std::string& name : names) {
    const auto outcome = transfer({"peer", name, song_size_});
    ASSERT_FALSE(outcome.ok()) << name;
    // This text comes after a finished transfer, so the name was refused while looking for the
    // file and not because the transfer failed.
    EXPECT_NE(outcome.error().find("não foi encontrado em"), std::string::npos) << outcome.error();
  }
  // 2^63 is one more than a signed 64-bit number can hold. It has to reach the daemon as a
  // positive size, which then aborts because the real file is smaller.
  const auto huge = transfer({"peer", "@@x\\Music\\Huge.wav", std::uint64_t{1} << 63});
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(),
            "Download de '@@x\\Music\\Huge.wav' de peer falhou no Soulseek (Completed, Aborted).");
  EXPECT_TRUE(files_below(work_.path()).empty());
  // The content is compared, and not only the existence, so a bait that was replaced or written
  // over is noticed too.
  EXPECT_EQ(testing::read_file(root_.path() / "Courier - Package.wav"), "bait");
  EXPECT_EQ(testing::read_file(root_.path() / "downloads" / "Courier - Package.wav"), "bait");
}

}  // namespace
}  // namespace tavix::slskd
