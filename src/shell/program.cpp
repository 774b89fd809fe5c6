#include "shell/program.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "lib/settings.h"
#include "library/preview_files.h"
#include "platform/path_text.h"
#include "platform/single_instance.h"
#include "platform/url_opener.h"
#include "shell/app_context.h"
#include "shell/application.h"
#include "shell/assets/embedded_assets.h"
#include "shell/bridge/bridge_router.h"
#include "shell/bridge/event_hub.h"
#include "shell/loopback/loopback_server.h"
#include "shell/run_event.h"
#include "shell/window/gtk_folder_dialog.h"
#include "shell/window/main_window.h"

namespace {

using tavix::shell::RunEvent;

struct Options {
  bool automation = false;
  bool loopback = false;
};

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

constexpr const char* kUsage =
    "usage: tavix [--loopback | --automation]\n"
    "  with no option   opens the window\n"
    "  --loopback       serves the page on 127.0.0.1 at a random port and prints its URL\n"
    "  --automation     lets WebKitWebDriver drive the window\n";

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::fflush(stdout);
      std::_Exit(0);
    }
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
    } else if (std::strcmp(argv[i], "--loopback") == 0) {
      options.loopback = true;
    }
    // Anything else is left to GTK or ignored.
  }
  return options;
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

gboolean close_window(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

tavix::Status open_in_default_handler(std::string_view url) {
  return tavix::platform::open_url_in_default_handler(url);
}

// Brings this copy's window forward when a later start hands over to it. The claim's thread
// knocks; the window is only touched on the main loop.
class WindowPresenter {
 public:
  void set_window(GtkWindow* window) { window_ = window; }
  void present_soon() { g_idle_add(&WindowPresenter::present, this); }

 private:
  static gboolean present(gpointer self) {
    if (GtkWindow* window = static_cast<WindowPresenter*>(self)->window_) {
      gtk_window_present(window);
    }
    return G_SOURCE_REMOVE;
  }

  std::atomic<GtkWindow*> window_ = nullptr;
};

// One copy per data folder: a second start (which would stop the first one's daemon and rotate
// its session) hands over to the first and ends.
tavix::platform::InstanceClaim claim_or_hand_over(WindowPresenter& presenter) {
  auto folder = tavix::app_data_dir();
  if (!folder) return tavix::platform::InstanceClaim();
  auto claim = tavix::platform::claim_single_instance(tavix::platform::path_to_utf8(*folder),
                                                      [&presenter] { presenter.present_soon(); });
  if (!claim) {
    std::fprintf(stderr, "Tavix is already running; its window was brought forward.\n");
    std::fflush(stderr);
    std::_Exit(0);
  }
  return std::move(*claim);
}

[[noreturn]] void finish(tavix::shell::Application& application) {
  tavix::shell::on_run_event(application, RunEvent::of(RunEvent::Kind::kExitRequested));
  tavix::shell::on_run_event(application, RunEvent::of(RunEvent::Kind::kExit));
  std::fflush(nullptr);
  // Tasks still running end with the process, as they would when the last window closes.
  std::_Exit(0);
}

[[noreturn]] void run_loopback(tavix::shell::Application& application,
                               tavix::shell::BridgeRouter& router, tavix::shell::EventHub& events) {
  tavix::shell::LoopbackServer server(router, events, tavix::shell::embedded_assets(),
                                      application.app().state<tavix::library::PreviewFiles>());
  if (auto started = server.start(); !started) fatal("Failed to setup app: " + started.error());
  std::cout << server.page_url() << std::endl;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, quit_loop, loop);
  g_unix_signal_add(SIGTERM, quit_loop, loop);
  g_main_loop_run(loop);
  // No server.stop(): it joins every request thread, and one may be waiting on a long command
  // (a sign-in waits for the browser), which would hold the exit. The process ends right after.
  finish(application);
}

[[noreturn]] void run_window(tavix::shell::Application& application,
                             tavix::shell::BridgeRouter& router, tavix::shell::EventHub& events,
                             tavix::shell::GtkFolderDialog& dialogs, WindowPresenter& presenter,
                             bool automation) {
  tavix::shell::MainWindow window(application, router, events, tavix::shell::embedded_assets(),
                                  automation);
  window.show();
  presenter.set_window(window.gtk_window());
  dialogs.set_parent(window.gtk_window());
  g_unix_signal_add(SIGINT, close_window, nullptr);
  g_unix_signal_add(SIGTERM, close_window, nullptr);
  gtk_main();
  finish(application);
}

}  // namespace

namespace tavix::shell {

void run_program(int argc, char** argv, const std::function<void(Application&)>& prepare) {
  const Options options = parse_options(argc, argv);
  WindowPresenter presenter;
  const auto claim = claim_or_hand_over(presenter);
  auto context = tavix::shell::build_app_context_on_startup_thread();
  if (!context) fatal(context.error());

  // Without a display the loopback server still runs; its folder dialogs then answer null.
  const bool has_display = gtk_init_check(&argc, &argv);
  if (!has_display && !options.loopback) fatal("Failed to setup app: cannot open the display");
  std::shared_ptr<tavix::shell::GtkFolderDialog> gtk_dialogs;
  std::shared_ptr<tavix::FolderDialog> dialogs;
  if (has_display) {
    gtk_dialogs = std::make_shared<tavix::shell::GtkFolderDialog>();
    dialogs = gtk_dialogs;
  } else {
    dialogs = std::make_shared<tavix::NoFolderDialog>();
  }

  tavix::shell::EventHub events;
  tavix::shell::Application application(events, std::move(dialogs));
  tavix::shell::BridgeRouter router(application.app(), application.dispatcher(), events,
                                    open_in_default_handler);
  if (prepare) prepare(application);
  on_run_event(application, RunEvent::of(RunEvent::Kind::kReady));
  if (options.loopback) run_loopback(application, router, events);
  run_window(application, router, events, *gtk_dialogs, presenter, options.automation);
}

}  // namespace tavix::shell
