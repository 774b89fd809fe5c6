#pragma once

#include <string>

#include "base/result.h"

namespace tavix::shell {

// The configuration compiled into the program, from which the window shell is built.
struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
};

// Builds the compiled-in configuration.
AppContext build_app_context();

// Builds it on a short-lived thread with an 8 MiB stack and waits for it. Error:
// "unable to create thread with 8MiB stack: " and the system's text.
Result<AppContext> build_app_context_on_startup_thread();

}  // namespace tavix::shell
