#include "platform/url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/os_error.h"

extern char** environ;

namespace tavix::platform {

namespace {

// How long xdg-open may take to hand the URL over before we stop waiting for its verdict.
constexpr std::chrono::seconds kHandOverLimit{5};

struct SpawnFileActions {
  posix_spawn_file_actions_t actions;
  SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
};

// Reaps a handler that keeps running (a browser started directly), so it leaves no zombie.
void reap_in_background(pid_t pid) {
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// Waits a little for xdg-open's own verdict; one that is still busy has taken the URL.
Status await_hand_over(pid_t pid) {
  const auto give_up_at = std::chrono::steady_clock::now() + kHandOverLimit;
  while (std::chrono::steady_clock::now() < give_up_at) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done < 0 && errno != EINTR) return make_error(os_error_text(errno));
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      if (WIFEXITED(status))
        return make_error(xdg_open_failure_text(WEXITSTATUS(status), geteuid() == 0));
      return make_error("xdg-open foi interrompido pelo sinal " + std::to_string(WTERMSIG(status)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reap_in_background(pid);
  return {};
}

}  // namespace

std::string xdg_open_failure_text(int exit_code, bool as_root) {
  std::string text = "xdg-open terminou com o código " + std::to_string(exit_code);
  // Debian's Chromium and Firefox will not run as root, whatever xdg-open picks.
  if (as_root) {
    return text +
           ". O navegador não abre para o usuário root: execute o Tavix como um usuário comum, "
           "sem sudo.";
  }
  // 3: no program for web pages was found; 4: the one found failed.
  if (exit_code == 3 || exit_code == 4) {
    return text +
           ". Defina um navegador padrão (xdg-settings set default-web-browser) ou aponte a "
           "variável BROWSER para o programa do navegador.";
  }
  return text;
}

Status open_url_in_default_handler(std::string_view url) {
  const char* browser = std::getenv("BROWSER");
  const bool uses_browser_variable = browser != nullptr && *browser != '\0';
  const std::string program = uses_browser_variable ? browser : "xdg-open";
  const std::string argument(url);

  SpawnFileActions files;
  posix_spawn_file_actions_addopen(&files.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>(argument.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &files.actions, nullptr, argv.data(), environ);
  if (rc != 0) return make_error(os_error_text(rc));
  if (uses_browser_variable) {
    reap_in_background(pid);
    return {};
  }
  return await_hand_over(pid);
}

}  // namespace tavix::platform
