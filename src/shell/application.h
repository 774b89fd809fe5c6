#pragma once

#include <memory>

#include "lib/app.h"
#include "lib/dispatcher.h"
#include "lib/events.h"
#include "lib/folder_dialog.h"
#include "lib/runtime/runtime.h"

namespace tavix::shell {

// The running program: the runtime, the application handle with its two shared states and the
// folder dialog, and the dispatcher with every built command, assembled in start-up order.
class Application {
 public:
  Application(EventSink& events, std::shared_ptr<FolderDialog> folder_dialog);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Runtime& runtime() { return runtime_; }
  App& app() { return app_; }
  Dispatcher& dispatcher() { return dispatcher_; }

 private:
  Runtime runtime_;
  App app_;
  Dispatcher dispatcher_;
};

}  // namespace tavix::shell
