/*
 * Builds the program's configuration, either directly or on a joined thread with its own stack
 * size, the result coming back through a job on the caller's stack.
 */
#include "shell/app_context.h"

#include <pthread.h>

#include <optional>

#include "lib/app_identity.h"
#include "platform/os_error.h"

namespace tavix::shell {

namespace {

constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

struct StartupJob {
  std::optional<AppContext> context;
};

void* app_context_thread_body(void* job) {
  static_cast<StartupJob*>(job)->context = build_app_context();
  return nullptr;
}

}  // namespace

AppContext build_app_context() {
  return AppContext{std::string(kProductName), std::string(kVersion), std::string(kAppIdentifier)};
}

Result<AppContext> build_app_context_on_startup_thread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStartupStackBytes);
  StartupJob job;
  pthread_t thread;
  // pthread_create returns its error number instead of setting errno, so rc itself goes into the
  // error text.
  const int rc = pthread_create(&thread, &attributes, app_context_thread_body, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    return make_error("unable to create thread with 8MiB stack: " + platform::os_error_text(rc));
  }
  // The thread writes into the local job, so the join must come before the job is read or goes out
  // of scope.
  pthread_join(thread, nullptr);
  if (!job.context) return make_error("building the generated configuration failed");
  return std::move(*job.context);
}

}  // namespace tavix::shell
