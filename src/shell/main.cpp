// The desktop program. Until the window exists it runs the program's core with its event
// loop reduced to the process's termination signals.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "lib/events.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/run_event.h"

namespace {

// Events have no window to go to yet.
class NoWindowEvents final : public tavix::EventSink {
 public:
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

int main() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  // Blocked before any thread starts, so every thread inherits the mask and sigwait sees them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  auto context = tavix::shell::build_app_context_on_startup_thread();
  if (!context) fatal(context.error());

  NoWindowEvents events;
  tavix::shell::Application application(events);
  using tavix::shell::RunEvent;
  tavix::shell::on_run_event(application, RunEvent::of(RunEvent::Kind::kReady));

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  tavix::shell::on_run_event(application, RunEvent::of(RunEvent::Kind::kExitRequested));
  tavix::shell::on_run_event(application, RunEvent::of(RunEvent::Kind::kExit));
  std::fflush(nullptr);
  // Running tasks end with the process, as they would with the last window.
  std::_Exit(0);
}
