#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <span>
#include <string>

#include "lib/json/json_writer.h"
#include "shell/assets/embedded_assets.h"
#include "shell/bridge/event_batch.h"
#include "shell/window/page_replies.h"

namespace tavix::shell {

class Application;
class BridgeRouter;
class EventHub;

// The window `main`: "Tavix", 800 x 700, showing the embedded page, with the page bridge,
// event delivery and a view that never leaves the program's own origin.
class MainWindow {
 public:
  MainWindow(Application& application, BridgeRouter& router, EventHub& events,
             std::span<const EmbeddedAsset> assets, bool allow_automation);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shows the window and loads the page.
  void show();
  // The toplevel, for dialogs that belong to it.
  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static void on_leaving_checked(GObject* view, GAsyncResult* result, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_create_automation_view(WebKitAutomationSession* session, gpointer self);

  void start_page();
  // A close from the title bar: the page is asked first whether it holds edits that were not
  // applied (it answers as to a "beforeunload"), and then, when it does, the DJ.
  void ask_before_closing();
  void close_now();
  // Sends an event to the page `page` if it is still the one shown; from any thread. Events
  // queued before the UI thread gets to them go to the page in one script call.
  void deliver_event(const std::string& page, std::uint64_t handler, const std::string& event,
                     std::uint64_t event_id, const json::JsonText& payload);
  // Sends the queued events to the page now; on the UI thread.
  void flush_events();

  Application& application_;
  BridgeRouter& router_;
  EventHub& events_;
  const std::string invoke_key_;
  std::string page_id_;  // read and written on the UI thread only
  EventBatch pending_events_;
  std::shared_ptr<PageReplies> replies_ = std::make_shared<PageReplies>();
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  // Where a close request stands; on the UI thread only.
  enum class Closing { kOpen, kAskingPage, kAskingDj, kClosed };
  Closing closing_ = Closing::kOpen;
  unsigned close_round_ = 0;  // which request a late answer of the page belongs to
  GCancellable* page_check_ = g_cancellable_new();
  // Gone with the window: a timer or a dialog that answers later finds it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tavix::shell
