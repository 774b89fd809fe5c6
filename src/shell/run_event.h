#pragma once

#include <string>

namespace tavix::shell {

class Application;

// What the event loop reports to the program.
struct RunEvent {
  enum class Kind { kReady, kExitRequested, kExit, kWindow };
  enum class WindowEvent { kCloseRequested, kDestroyed, kOther };

  Kind kind = Kind::kReady;
  std::string window_label;                        // for kWindow
  WindowEvent window_event = WindowEvent::kOther;  // for kWindow

  static RunEvent of(Kind kind) { return RunEvent{kind, {}, WindowEvent::kOther}; }
  static RunEvent window(std::string label, WindowEvent event) {
    return RunEvent{Kind::kWindow, std::move(label), event};
  }
};

// On the final exit and on any window's close request: lets the running synchronous command
// finish, then stops a local Soulseek daemon and waits for it, and removes the work folders of
// the downloads that will not finish. Blocks the calling thread; every other event changes
// nothing.
void on_run_event(Application& application, const RunEvent& event);

}  // namespace tavix::shell
