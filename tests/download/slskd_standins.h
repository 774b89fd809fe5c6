#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "lib/runtime/runtime.h"
#include "net/http_client.h"
#include "platform/child_process.h"
#include "platform/path_text.h"
#include "support/environment.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/linux_children.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace tavix::testing {

// Puts the stand-in daemon where the app expects the installed one.
inline void install_standin_daemon(const std::filesystem::path& target) {
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(TAVIX_SLSKD_STANDIN, target,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms(0755));
}

// The stand-in daemon's state folder for one test, handed to every daemon started meanwhile
// through TAVIX_SLSKD_STANDIN_DIR.
class StandinDaemonDir {
 public:
  StandinDaemonDir() { tavix::testing::set_env("TAVIX_SLSKD_STANDIN_DIR", dir_.path()); }
  ~StandinDaemonDir() { tavix::testing::unset_env("TAVIX_SLSKD_STANDIN_DIR"); }

  void behave(const nlohmann::json& behavior) {
    write_file(dir_.path() / "behavior.json", behavior.dump());
  }
  // What the last daemon started with, once it has written it.
  nlohmann::json launch() {
    const auto path = dir_.path() / "launch.json";
    EXPECT_TRUE(
        eventually([&] { return std::filesystem::exists(path); }, std::chrono::seconds(20)));
    return nlohmann::json::parse(read_file(path), nullptr, false);
  }
  void forget_launch() { std::filesystem::remove(dir_.path() / "launch.json"); }
  nlohmann::json requests() {
    nlohmann::json lines = nlohmann::json::array();
    std::ifstream in(dir_.path() / "requests.jsonl");
    for (std::string line; std::getline(in, line);) {
      // A line the stand-in is still writing is left for the next read.
      auto cut = nlohmann::json::parse(line, nullptr, false);
      if (!cut.is_discarded()) lines.push_back(std::move(cut));
    }
    return lines;
  }
  // The padded replies (behavior "replyPadding") that the program stopped reading.
  nlohmann::json cut_replies() {
    nlohmann::json lines = nlohmann::json::array();
    std::ifstream in(dir_.path() / "cut_replies.jsonl");
    for (std::string line; std::getline(in, line);) {
      // A line the stand-in is still writing is left for the next read.
      auto cut = nlohmann::json::parse(line, nullptr, false);
      if (!cut.is_discarded()) lines.push_back(std::move(cut));
    }
    return lines;
  }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// The stand-in's replies cut off on `path`: each was stopped before its end. The stand-in notes
// a cut only once its write fails, which can come after the app has given up, so this waits
// (bounded) for the first one.
inline std::size_t replies_cut_short(StandinDaemonDir& daemon, const std::string& path) {
  const auto count = [&] {
    std::size_t cuts = 0;
    for (const nlohmann::json& cut : daemon.cut_replies()) {
      if (cut["path"] == path &&
          cut["sent"].get<std::size_t>() < cut["length"].get<std::size_t>()) {
        ++cuts;
      }
    }
    return cuts;
  };
  (void)eventually([&] { return count() > 0; }, std::chrono::seconds(10));
  return count();
}

// tools/slskd-standin/release_server.py on a free loopback port for one test.
class ReleaseStandin {
 public:
  explicit ReleaseStandin(std::vector<std::string> extra = {}) {
    if (linux_children_missing()) return;
    const auto ready = dir_.path() / "ready";
    std::vector<std::string> arguments = {TAVIX_RELEASE_STANDIN, "--ready-file",
                                          platform::path_to_utf8(ready), "--exit-with-parent"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    auto process = platform::ChildProcess::spawn(TAVIX_PYTHON, arguments, {});
    if (!process) return;
    process_.emplace(std::move(*process));
    if (eventually([&] { return std::filesystem::exists(ready); }, std::chrono::seconds(20))) {
      origin_ = read_file(ready);
    }
  }

  bool started() const { return !origin_.empty(); }
  const std::string& origin() const { return origin_; }
  void configure(const nlohmann::json& config) { control("/dev/config", config); }
  // Back to the normal release, with no request seen.
  void reset() { control("/dev/reset", nlohmann::json::object()); }
  nlohmann::json requests() {
    net::HttpClient client;
    net::HttpRequest request;
    request.url = origin_ + "/dev/requests";
    auto reply = client.send(request);
    return reply ? nlohmann::json::parse(reply->body)["requests"] : nlohmann::json();
  }

 private:
  void control(const std::string& path, const nlohmann::json& body) {
    net::HttpClient client;
    net::HttpRequest request;
    request.method = net::HttpMethod::kPost;
    request.url = origin_ + path;
    request.json_body = body.dump();
    EXPECT_TRUE(client.send(request).ok());
  }

  TempDir dir_;
  std::optional<platform::ChildProcess> process_;
  std::string origin_;
};

// A short stereo 16-bit WAV of a quiet tone.
inline std::string wav_bytes(std::uint32_t frames) {
  auto le = [](std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  const std::uint32_t data_size = frames * 4;
  std::string wav = "RIFF" + le(36 + data_size, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) +
                    le(44100, 4) + le(44100 * 4, 4) + le(4, 2) + le(16, 2) + "data" +
                    le(data_size, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto sample = static_cast<std::uint16_t>((i % 100 < 50) ? 1000 : -1000);
    wav += le(sample, 2) + le(sample, 2);
  }
  return wav;
}

// Runs a task on the runtime and waits for its outcome.
template <class T>
T run_task(Runtime& runtime, asio::awaitable<T> task) {
  return runtime.block_on(std::move(task));
}

}  // namespace tavix::testing
