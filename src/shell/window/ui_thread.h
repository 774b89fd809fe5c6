#pragma once

#include <functional>

namespace tavix::shell {

// Runs `work` on the UI thread (the owner of GLib's default main context) when it is free.
// When the loop never runs again, `work` is dropped without running.
void run_on_ui_thread(std::function<void()> work);

// Runs `work` on the UI thread once `delay_ms` have passed, so that a steady stream of such work
// leaves the loop free in between for drawing and input, which run at lower priorities.
void run_on_ui_thread_later(unsigned delay_ms, std::function<void()> work);

}  // namespace tavix::shell
