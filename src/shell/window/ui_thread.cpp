#include "shell/window/ui_thread.h"

#include <glib.h>

#include <memory>

namespace tavix::shell {

namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void drop(gpointer data) { std::unique_ptr<Work> owned(static_cast<Work*>(data)); }

}  // namespace

void run_on_ui_thread(std::function<void()> work) {
  auto owned = std::make_unique<Work>(std::move(work));
  // GLib owns the work from here and frees it through `drop`.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, owned.release(), drop);
}

void run_on_ui_thread_later(unsigned delay_ms, std::function<void()> work) {
  auto owned = std::make_unique<Work>(std::move(work));
  GSource* source = g_timeout_source_new(delay_ms);
  // GLib owns the work from here and frees it through `drop`.
  g_source_set_callback(source, run_once, owned.release(), drop);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tavix::shell
