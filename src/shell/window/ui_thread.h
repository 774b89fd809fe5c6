#pragma once

#include <functional>

namespace tavix::shell {

// Runs `work` on the UI thread (the owner of GLib's default main context) when it is free.
// When the loop never runs again, `work` is dropped without running.
void run_on_ui_thread(std::function<void()> work);

}  // namespace tavix::shell
