#pragma once

#include <functional>

namespace tavix::shell {

class Application;

// The whole program: start-up, then the window `main` (or, with --loopback, the page served
// on 127.0.0.1; with --automation, a window that WebKitWebDriver can drive), then shutdown.
// `prepare` runs once the application is assembled and before the event loop starts. Never
// returns: the process exits with 0, or with 101 after a fatal start-up error.
[[noreturn]] void run_program(int argc, char** argv,
                              const std::function<void(Application&)>& prepare = {});

}  // namespace tavix::shell
