/*
 * Starts a program as a child process, watches the files it writes until a wanted moment, kills it
 * and examines what remains. A test picks a destination, starts a run, waits with reaches(), kills
 * it, calls expect_after_kill(), then starts a second run and passes its reply to
 * expect_after_next_run(). The temporary folder's path is put in each run's environment, and that
 * path is later used to find the run's processes in /proc. The media folder and server are shared
 * by the suite, while the folders written to belong to one test.
 */
#pragma once

// Downloads run by tavix-invoke (with the yt-dlp stand-in beside it and the stand-in daemon)
// and killed with SIGKILL at a chosen moment, and what is checked after the kill and after the
// next run.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "download/slskd_standins.h"
#include "media/media_fixtures.h"
#include "platform/path_text.h"
#include "support/files.h"
#include "support/media_server.h"
#include "support/temp_dir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tavix::download {

namespace fs = std::filesystem;
using nlohmann::json;

// Processes whose command line or environment names `marker`: those that a run started.
inline std::vector<pid_t> processes_naming(const std::string& marker) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = platform::path_to_utf8(entry.path().filename());
    // Only the all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    // The caller kills what is found here, so the test must never list itself.
    if (pid == ::getpid()) continue;
    // A child inherits the environment, so it is found even when its command line doesn't hold the
    // marker.
    if (testing::read_file(entry.path() / "cmdline").find(marker) != std::string::npos ||
        testing::read_file(entry.path() / "environ").find(marker) != std::string::npos) {
      found.push_back(pid);
    }
  }
  return found;
}

// The "file_path" of a YouTube reply, or of the one track of a Spotify reply; "" when none.
inline std::string reply_file_path(const json& reply) {
  // A reply that could not be parsed is a discarded value, not an object, and so gives "" too.
  if (!reply.is_object() || !reply.contains("ok")) return "";
  json ok = reply["ok"];
  if (ok.is_array()) ok = ok.empty() ? json() : ok[0];
  if (!ok.is_object() || !ok.contains("file_path") || !ok["file_path"].is_string()) return "";
  return ok["file_path"];
}

// Gives 0 on an error, since a file seen in a listing may be renamed or removed before its size is
// read.
inline std::uintmax_t size_of(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

// One tavix-invoke run, its output in a file.
class Invocation {
 public:
  Invocation(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const fs::path& output) {
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      // Inherited variables that `env` sets again are dropped, so that the child sees each of
      // those names once, with the new value.
      if (env.count(text.substr(0, text.find('='))) == 0) env_text.push_back(text);
    }
    for (const auto& [key, value] : env) env_text.push_back(key + "=" + value);
    std::vector<std::string> argv_text{TAVIX_INVOKE_BESIDE_YT_DLP};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers lead into argv_text and env_text, so neither vector may change between here
    // and the spawn. Both lists must end in a null pointer.
    std::vector<char*> argv;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_text) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // After a failed spawn pid_ is -1, which running() and kill() take as a run that has ended.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    output_ = output;
  }
  ~Invocation() { kill(); }

  // waitpid returns 0 while the child runs. Any other result means it has been reaped or can't be
  // waited for; pid_ is then cleared so that a later kill() can't hit an unrelated process that
  // got the same number.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }
  // The signal goes to this one process, not to those it started: whether they end too is what the
  // tests check. Waiting for it reaps the child, so no zombie stays in /proc.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The reply line ({"ok":...} or {"error":...}) once the run ends within `limit`.
  json reply(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Ends a run that passed the limit; does nothing if it ended by itself.
    kill();
    std::string last;
    std::istringstream lines(testing::read_file(output_));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) last = line;
    }
    // Without exceptions: empty or broken output gives a discarded value, which the callers'
    // checks then report.
    return json::parse(last, nullptr, false);
  }

 private:
  pid_t pid_ = -1;
  fs::path output_;
};

class KillTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = std::make_unique<testing::TempDir>();
    const fs::path root = media_->path();
    // A short track downloads slowly (the "slow-" route); a long one converts for a while.
    testing::make_tone(root / "tone.m4a", {"-c:a", "aac", "-b:a", "128k", "-f", "mp4"}, 2, 44100,
                       3.0);
    testing::make_tone(root / "long.m4a", {"-c:a", "aac", "-b:a", "64k", "-f", "mp4"}, 2, 44100,
                       12.0);
    testing::make_tone(root / "peer.wav", {"-c:a", "pcm_s16le", "-f", "wav"});
    // The searches find videos titled as the tracks: a direct link's title is its file name.
    fs::copy_file(root / "long.m4a", root / "Band - Long.m4a");
    fs::copy_file(root / "tone.m4a", root / "Band - Peer.m4a");
    testing::write_file(
        root / "search.json",
        json({{"Band Long", "Band%20-%20Long.m4a"}, {"Band Peer", "Band%20-%20Peer.m4a"}}).dump());
    server_ = std::make_unique<testing::MediaServer>(
        TAVIX_TOOLS_DIR "/media-server/media_server.py", root);
  }
  static void TearDownTestSuite() {
    // The server goes before the folder it serves.
    server_.reset();
    media_.reset();
  }

  void SetUp() override {
    fs::create_directories(tmp_);
    fs::create_directories(app_dir());
  }
  // Each case downloads into a folder of its own, so that what it leaves is its own.
  void use_destination(const std::string& name) {
    destination_ =
        root_.path() / platform::path_from_utf8("Músicas") / platform::path_from_utf8(name);
    fs::create_directories(destination_);
  }
  void TearDown() override { end_processes(); }

  fs::path app_dir() const { return root_.path() / "data" / "com.quorrel.tavix"; }

  Invocation start(const std::string& command, const json& args) {
    // A numbered file for each run, run-1.txt then run-2.txt, keeps the killed run's output apart
    // from the next one's.
    const fs::path output =
        root_.path() / platform::path_from_utf8("run-" + std::to_string(++runs_) + ".txt");
    // Built directly in the caller's variable. An Invocation must not be copied: the copy's
    // destructor would kill the run that the other still watches.
    return Invocation(
        {command, args.dump()},
        {{tavix::testing::kTempFolderVariable, platform::path_to_utf8(tmp_)},
         {"XDG_DATA_HOME", platform::path_to_utf8(root_.path() / "data")},
         {"TAVIX_TEST_MEDIA_URL", server_->url()},
         {"TAVIX_SLSKD_STANDIN_DIR", platform::path_to_utf8(root_.path() / "daemon")}},
        output);
  }
  static json youtube_args(const std::string& link, const fs::path& destination) {
    return {
        {"request", {{"url", link}, {"destination_folder", platform::path_to_utf8(destination)}}}};
  }
  static json spotify_args(const std::string& title, const fs::path& destination) {
    // The artist and the title together give the words of a key in search.json: "Band" and "Peer"
    // for "Band Peer".
    const json track = {{"id", title},
                        {"title", title},
                        {"artists", {"Band"}},
                        {"album", ""},
                        {"duration_ms", 1000}};
    return {{"request",
             {{"tracks", {track}}, {"destination_folder", platform::path_to_utf8(destination)}}}};
  }

  // Waits, while the run goes on, for the moment to kill it at.
  bool reaches(Invocation& run, const std::function<bool()>& moment) {
    // The moment is tested before the run's state, so one that is already there counts even if the
    // run has just ended. False means that the run ended first or 30 seconds passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (moment()) return true;
      if (!run.running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Uses error codes because a live run adds and removes files during the walk. An error ends the
  // walk with what was found so far, and a missing folder gives an empty list.
  std::vector<fs::path> entries(const fs::path& folder) const {
    std::vector<fs::path> found;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      found.push_back(entry->path());
    }
    return found;
  }
  bool has_entry(const fs::path& folder, const std::function<bool(const fs::path&)>& is_it) const {
    for (const fs::path& path : entries(folder)) {
      if (is_it(path)) return true;
    }
    return false;
  }
  static bool is_part_file(const fs::path& path) {
    return platform::path_to_utf8(path.filename()).ends_with(".part.mp3");
  }
  // yt-dlp writing into a work folder.
  bool downloading() const {
    return has_entry(tmp_, [](const fs::path& path) {
      return path.filename() == "audio.m4a.part" && size_of(path) > 0;
    });
  }
  // The converter writes under a part name in the destination itself; a size above 0 shows that
  // output has begun.
  bool converting() const {
    return has_entry(destination_,
                     [](const fs::path& path) { return is_part_file(path) && size_of(path) > 0; });
  }
  bool receiving_from_peer() const {
    return has_entry(app_dir() / "slskd" / "incomplete",
                     [](const fs::path& path) { return size_of(path) > 0; });
  }

  // No process of ours within a few seconds (killed children need a moment to go); whatever
  // is left is ended so that nothing outlives the test.
  bool no_process_left() {
    // The answer is taken before end_processes(), so a process that outlived the five seconds
    // still fails the test although it is then killed.
    const bool none =
        testing::eventually([&] { return processes_naming(platform::path_to_utf8(tmp_)).empty(); },
                            std::chrono::seconds(5));
    end_processes();
    return none;
  }
  void end_processes() {
    // Found by the marker because yt-dlp and the daemon are started by the run, and the test holds
    // no pid for them.
    for (pid_t pid : processes_naming(platform::path_to_utf8(tmp_))) ::kill(pid, SIGKILL);
  }

  void expect_after_kill() {
    EXPECT_TRUE(no_process_left()) << "a yt-dlp or daemon of the killed run still runs";
    // An empty destination passes too: a run killed while downloading may not have begun a part
    // file.
    for (const fs::path& path : entries(destination_)) {
      EXPECT_TRUE(is_part_file(path)) << path << " lies under a final name";
    }
  }
  void expect_after_next_run(const json& reply, const std::string& file_name) {
    // The whole path is compared, so a name altered to avoid a clash with the killed run's
    // leftovers fails.
    EXPECT_EQ(reply_file_path(reply),
              platform::path_to_utf8(destination_ / platform::path_from_utf8(file_name)))
        << reply.dump();
    EXPECT_FALSE(has_entry(destination_, is_part_file)) << "a part file is left";
    EXPECT_TRUE(entries(tmp_).empty()) << "a work folder is left";
    EXPECT_TRUE(no_process_left());
  }

  static std::unique_ptr<testing::TempDir> media_;
  static std::unique_ptr<testing::MediaServer> server_;
  // Must stay above tmp_ and destination_, whose initial values read it: members are initialized
  // in the order of declaration.
  testing::TempDir root_;
  const fs::path tmp_ = root_.path() / "tmp";
  fs::path destination_ = root_.path() / platform::path_from_utf8("Músicas");
  int runs_ = 0;
};
// Inline, so that several test files can include this header without defining the variables twice.
inline std::unique_ptr<testing::TempDir> KillTest::media_;
inline std::unique_ptr<testing::MediaServer> KillTest::server_;

}  // namespace tavix::download
