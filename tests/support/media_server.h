/*
 * Starts a Python script as a child process and learns its port from the first line it prints,
 * read through a pipe that stands in for its stdout. The constructor blocks until that line or an
 * end of file arrives; a port still 0 afterwards means none was read.
 */
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.h"

extern char** environ;

namespace tavix::testing {

// tools/media-server serving `root` on 127.0.0.1 for the life of the object; with `log`, it
// appends a line per answered request there.
class MediaServer {
 public:
  MediaServer(const std::filesystem::path& script, const std::filesystem::path& root,
              const std::filesystem::path& log = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string python = "/usr/bin/python3";
    std::string script_text = platform::path_to_utf8(script);
    std::string root_text = platform::path_to_utf8(root);
    std::string log_option = "--log";
    std::string log_text = platform::path_to_utf8(log);
    std::vector<char*> argv = {python.data(), script_text.data(), root_text.data()};
    if (!log.empty()) argv.insert(argv.end(), {log_option.data(), log_text.data()});
    argv.push_back(nullptr);
    posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go before the read: while it is open, a child that ends
    // without printing would give fgets no end of file.
    close(out[1]);
    if (FILE* in = fdopen(out[0], "r")) {
      char line[32] = {};
      if (fgets(line, sizeof line, in) != nullptr) port_ = std::stoi(line);
      fclose(in);
    } else {
      close(out[0]);
    }
  }
  ~MediaServer() {
    // The pid is still -1 when the pipe could not be made, and kill with -1 would signal every
    // process we may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace tavix::testing
