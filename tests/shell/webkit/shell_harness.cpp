// The program with two stand-ins that the window tests need: a task command that sends progress
// events from a worker thread, and a local daemon (a sleeping child process) whose pid goes to
// the file named by TAVIX_HARNESS_DAEMON_PID_FILE.
#include <cstdlib>
#include <fstream>

#include "download/slskd/slskd_state.h"
#include "lib/app.h"
#include "shell/application.h"
#include "shell/program.h"

namespace {

using namespace tavix;

void add_progress_command(shell::Application& application) {
  application.dispatcher().register_task<std::string>(
      "download_from_youtube", [](const CommandContext& c) { return c.text_arg("request"); },
      [](App& app, std::string request) -> asio::awaitable<CommandReply> {
        for (int step = 1; step <= 3; ++step) {
          json::JsonWriter payload;
          payload.begin_object().key("request").string(request).key("step").number(step);
          app.emit("youtube-download-progress", payload.end_object().take());
        }
        co_return json::JsonWriter().string("done").take();
      });
}

void start_stand_in_daemon(shell::Application& application) {
  const char* pid_file = std::getenv("TAVIX_HARNESS_DAEMON_PID_FILE");
  if (pid_file == nullptr) return;
  auto process = platform::ChildProcess::spawn("/bin/sleep", {"600"}, {});
  if (!process) std::abort();
  std::ofstream(pid_file) << process->pid() << "\n";
  auto state = application.app().state<slskd::SlskdState>();
  application.runtime().block_on([&]() -> asio::awaitable<void> {
    auto slot = co_await state->slot.lock();
    *slot = slskd::SlskdRuntime{std::move(*process), "http://127.0.0.1:5030", "key"};
  }());
}

}  // namespace

int main(int argc, char** argv) {
  shell::run_program(argc, argv, [](shell::Application& application) {
    add_progress_command(application);
    start_stand_in_daemon(application);
  });
}
