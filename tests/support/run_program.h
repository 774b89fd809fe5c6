/*
 * Starts a child process with its standard output and error led into two pipes, and hands back
 * both texts with an exit code. The environment and argument lists are built first; a Windows or a
 * POSIX branch then makes the pipes, spawns the child, closes the parent's writing ends, reads the
 * pipes and last collects the exit status. Reading has to come after that closing, because a pipe
 * reports its end only when no process holds its writing end.
 */
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cwchar>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavix::testing {

struct ProgramOutput {
  // Stays -1, with both texts empty, when the pipes cannot be made or the spawn call reports a
  // failure.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program with extra or removed environment variables (a value of nullopt removes
// one) and collects its output.
inline ProgramOutput run_program(
    const std::string& program, const std::vector<std::string>& args,
    const std::map<std::string, std::optional<std::string>>& env = {}) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    // A name in `env` is left out here whether it has a value or not, so the next loop adds no
    // second entry and a removed one stays away. With A=1, B=1, C=1 and env {A: "2", B: nullopt}
    // the child gets C=1 and A=2.
    if (env.count(key) == 0) env_strings.push_back(entry);
  }
  for (const auto& [key, value] : env) {
    if (value) env_strings.push_back(key + "=" + *value);
  }
  // These pointers lead into the strings of env_strings, which must not grow or change from here
  // on. The closing null marks the end of the list.
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

#ifdef _WIN32
  // The C runtime's spawn gives the child our descriptors 1 and 2: each points at a pipe's
  // writing end while the child starts. Arguments are quoted the way the runtime splits them,
  // and go wide from UTF-8, as a program started from Windows' shell gets its command line.
  auto wide = [](const std::string& text) {
    // UTF-8 never has fewer bytes than its UTF-16 form has units, so this size is enough: "ó"
    // takes two bytes and one unit. An empty or failed conversion gives an empty string.
    std::wstring out(text.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return out;
  };
  auto quoted = [](const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string text = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++slashes;
        continue;
      }
      text.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
      slashes = 0;
      text += c;
    }
    text.append(slashes * 2, '\\');
    return text + "\"";
  };
  std::vector<std::wstring> quoted_args;
  for (const auto& arg : argv_strings) quoted_args.push_back(wide(quoted(arg)));
  std::vector<const wchar_t*> spawn_argv;
  for (const auto& arg : quoted_args) spawn_argv.push_back(arg.c_str());
  spawn_argv.push_back(nullptr);
  // Our own variables from the wide block: `environ` holds them in the ANSI code page.
  std::vector<std::wstring> wide_env;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      // The search starts at index 1 because Windows keeps entries whose name itself begins with
      // an equals sign: "=C:=C:\x" has the name "=C:".
      const std::wstring key = text.substr(0, text.find(L'=', 1));
      bool replaced = false;
      for (const auto& added : env) replaced = replaced || wide(added.first) == key;
      if (!replaced) wide_env.push_back(text);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [key, value] : env) {
    if (value) wide_env.push_back(wide(key + "=" + *value));
  }
  std::vector<const wchar_t*> spawn_envp;
  for (const auto& entry : wide_env) spawn_envp.push_back(entry.c_str());
  spawn_envp.push_back(nullptr);
  int out_pipe[2];
  int err_pipe[2];
  // Binary mode keeps line endings as the child wrote them. The pipe descriptors themselves are
  // not inherited; the child gets the writing ends through the copies put on 1 and 2.
  if (_pipe(out_pipe, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0 ||
      _pipe(err_pipe, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0) {
    return {};
  }
  const int saved_out = _dup(1);
  const int saved_err = _dup(2);
  _dup2(out_pipe[1], 1);
  _dup2(err_pipe[1], 2);
  const intptr_t child =
      _wspawnve(_P_NOWAIT, wide(program).c_str(), spawn_argv.data(), spawn_envp.data());
  // Putting the saved descriptors back also closes the writing ends held on 1 and 2. Were they
  // left there, the reads below would never come to an end.
  _dup2(saved_out, 1);
  _dup2(saved_err, 2);
  _close(saved_out);
  _close(saved_err);
  _close(out_pipe[1]);
  _close(err_pipe[1]);
  ProgramOutput output;
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    int count;
    while ((count = _read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, count);
    _close(fd);
  };
  if (child == -1) {
    _close(out_pipe[0]);
    _close(err_pipe[0]);
    return output;
  }
  drain(out_pipe[0], output.out);
  drain(err_pipe[0], output.err);
  int status = -1;
  _cwait(&status, child, 0);
  output.exit_code = status;
  return output;
#else
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  pid_t pid = -1;
  // The program is taken as a path, without a search through PATH. A failure comes back as the
  // return value, so rc is tested and not errno.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProgramOutput output;
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return output;
  }
  auto drain = [](int fd, std::string& into) {
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, count);
    close(fd);
  };
  drain(out_pipe[0], output.out);
  drain(err_pipe[0], output.err);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status of its own, so it gets the shell's form: signal 9
  // gives 137.
  output.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return output;
#endif
}

}  // namespace tavix::testing
