#include "shell/window/main_window.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "lib/app_identity.h"
#include "lib/page_args.h"
#include "library/preview_files.h"
#include "shell/application.h"
#include "shell/bridge/bridge_router.h"
#include "shell/bridge/event_hub.h"
#include "shell/bridge/page_bridge_script.h"
#include "shell/bridge/random_token.h"
#include "shell/bridge/reply_json.h"
#include "shell/bridge/reply_policy.h"
#include "shell/run_event.h"
#include "shell/window/app_scheme.h"
#include "shell/window/close_question.h"
#include "shell/window/deflated_reply.h"
#include "shell/window/page_replies.h"
#include "shell/window/ui_thread.h"
#include "shell/window/window_icon.h"

namespace tavix::shell {

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 700;
constexpr const char* kHandlerName = "tavix";
constexpr unsigned kEventFlushDelayMs = 16;
// A page that does not answer within this closes without asking: a hung page must not keep the
// window open.
constexpr unsigned kPageAnswerDelayMs = 5000;

// What the page's "beforeunload" listeners say: true when one of them holds the page open.
constexpr const char* kHoldsLeavingScript =
    "(() => { const leaving = new Event('beforeunload', { cancelable: true });"
    " window.dispatchEvent(leaving); return leaving.defaultPrevented; })()";

// A large reply on its way to the page: deflated, and the plan the page parses it by.
struct FetchedReply {
  std::string packed;
  std::string plan;
};

// A reply the page is waiting for; released on the UI thread with the JS context it belongs to.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply(webkit_script_message_reply_ref(reply)),
        context(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The page parses the text itself: turning a large reply into a script value here would
  // hold up the UI thread.
  void answer(const std::string& json) {
    JSCValue* value = jsc_value_new_string(context, json.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }

  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

void refuse(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text) {
  PendingReply pending(reply, jsc_value_get_context(message));
  pending.answer(bridge_reply_json(make_error(text)));
}

}  // namespace

MainWindow::MainWindow(Application& application, BridgeRouter& router, EventHub& events,
                       std::span<const EmbeddedAsset> assets, bool allow_automation)
    : application_(application), router_(router), events_(events), invoke_key_(random_hex(32)) {
  context_ = webkit_web_context_new();
  register_app_scheme(context_, assets, application_.app().state<library::PreviewFiles>(),
                      replies_);
  if (allow_automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  const std::string script = window_bridge_script(invoke_key_);
  WebKitUserScript* bridge =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, bridge);
  webkit_user_script_unref(bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName,
                                                                         nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::tavix", G_CALLBACK(on_message),
                   this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_,
                                       "is-controlled-by-automation", allow_automation, nullptr));
  g_object_ref_sink(view_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), std::string(kProductName).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), kWidth, kHeight);
  auto icon = std::make_unique<std::array<std::uint8_t, 16 * 16 * 4>>(window_icon_rgba());
  GBytes* icon_bytes = g_bytes_new(icon->data(), icon->size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(icon_bytes, GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4);
  g_bytes_unref(icon_bytes);
  gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
  g_object_unref(pixbuf);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

MainWindow::~MainWindow() {
  alive_.reset();
  g_cancellable_cancel(page_check_);
  events_.close_page(page_id_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_unref(window_);
  }
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_signal_handlers_disconnect_by_data(context_, this);
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(context_);
  g_object_unref(page_check_);
}

void MainWindow::show() {
  gtk_widget_show_all(window_);
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/index.html").c_str());
}

void MainWindow::start_page() {
  events_.close_page(page_id_);
  replies_->clear();
  page_id_ = random_hex(16);
  events_.open_page(page_id_,
                    [this, page = page_id_](std::uint64_t handler, const std::string& event,
                                            std::uint64_t event_id, const json::JsonText& payload) {
                      deliver_event(page, handler, event, event_id, payload);
                    });
}

void MainWindow::deliver_event(const std::string& page, std::uint64_t handler,
                               const std::string& event, std::uint64_t event_id,
                               const json::JsonText& payload) {
  // One call with one JSON argument per event: JavaScriptCore reads a batch of such calls with
  // its JSON reader instead of compiling it as a script.
  json::JsonWriter data;
  data.begin_object().key("handler").number(handler).key("event").string(event);
  data.key("id").number(event_id).key("payload").value(payload).end_object();
  std::string script = "window.__TAVIX__.deliver(" + data.take().text() + ")";
  if (!pending_events_.add(page, std::move(script))) return;  // a flush is on its way
  // A flush as soon as the loop is free would follow every event of a fast stream: the page
  // would take thousands of scripts a second and neither it nor the window would paint.
  // Waiting a frame gathers the stream into a few large batches.
  run_on_ui_thread_later(kEventFlushDelayMs, [this] { flush_events(); });
}

void MainWindow::flush_events() {
  // Nothing when sent already, or when the page that listened is gone. A burst goes in several
  // calls: the page runs each as one task, and one call for thousands of events would hold it.
  for (const std::string& script :
       pending_events_.take(page_id_, reply_policy::kEventsPerPageTask)) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
}

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* message,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  const char* uri = webkit_web_view_get_uri(self.view_);
  if (uri == nullptr || !is_app_uri(uri)) {
    refuse(reply, message, "the page is not the program's own");
    return TRUE;
  }
  gchar* text = jsc_value_to_json(message, 0);
  auto parsed = parse_page_message(text != nullptr ? text : "");
  g_free(text);
  nlohmann::json call = parsed ? std::move(parsed->message) : nlohmann::json();
  const bool has_key = call.is_object() && call.contains("key") && call["key"].is_string();
  if (!has_key || call["key"].get<std::string>() != self.invoke_key_) {
    // The one complaint the window makes; the key itself is never printed.
    std::fprintf(stderr, "Tavix: refused a page message with a wrong invoke key\n");
    refuse(reply, message, "invalid invoke key");
    return TRUE;
  }
  if (!call.contains("cmd") || !call["cmd"].is_string()) {
    refuse(reply, message, "invalid command message");
    return TRUE;
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  self.router_.handle(
      self.page_id_, call["cmd"].get<std::string>(), std::move(parsed->args),
      [&self, pending, replies = self.replies_](CommandReply result) {
        BridgeReply reply(std::move(result));
        // A whole reply is handed over as a script value; a larger one is fetched by the page.
        if (reply_policy::reply_way(reply.size()) == reply_policy::ReplyWay::kWhole) {
          run_on_ui_thread([&self, pending, json = reply.text()] {
            // The events the command sent before its reply reach the page first.
            self.flush_events();
            pending->answer(json);
          });
          return;
        }
        // Packed here, on the command's thread: the page fetches it through the app scheme,
        // which moves it in small pieces, and a smaller reply takes far fewer of them. The text
        // is freed before the reply leaves this thread.
        FetchedReply fetched;
        {
          const BridgeReply text = std::move(reply);
          fetched = {deflated(text.pieces()), text.parse_plan()};
        }
        run_on_ui_thread([&self, pending, replies, fetched = std::move(fetched)]() mutable {
          // The events the command sent before its reply reach the page first. The page tells
          // a token from a reply by its first character: every reply is a JSON object. The
          // plan to parse it by follows after a space.
          self.flush_events();
          std::string answer = replies->keep(std::move(fetched.packed));
          if (!fetched.plan.empty()) answer.append(" ").append(fetched.plan);
          pending->answer(answer);
        });
      });
  return TRUE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && is_app_uri(uri)) return FALSE;
  // Anything else would take the bridge to a foreign page.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_STARTED) static_cast<MainWindow*>(data)->start_page();
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  if (self.closing_ == Closing::kClosed) return FALSE;
  // A second click while the page or the DJ is being asked changes nothing.
  if (self.closing_ == Closing::kOpen) self.ask_before_closing();
  return TRUE;
}

void MainWindow::on_view_close(WebKitWebView*, gpointer data) {
  // A close asked for by the page or by a driver is a close request like the title bar's.
  static_cast<MainWindow*>(data)->close_now();
}

void MainWindow::ask_before_closing() {
  closing_ = Closing::kAskingPage;
  const unsigned round = ++close_round_;
  webkit_web_view_evaluate_javascript(view_, kHoldsLeavingScript, -1, nullptr, nullptr, page_check_,
                                      on_leaving_checked, this);
  run_on_ui_thread_later(kPageAnswerDelayMs, [this, round, alive = std::weak_ptr<int>(alive_)] {
    if (!alive.expired() && closing_ == Closing::kAskingPage && close_round_ == round) close_now();
  });
}

void MainWindow::on_leaving_checked(GObject* view, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  const bool cancelled =
      error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  // A page that cannot answer holds nothing open.
  const bool held = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value != nullptr) g_object_unref(value);
  if (cancelled) return;  // the window is gone
  auto& self = *static_cast<MainWindow*>(data);
  if (self.closing_ != Closing::kAskingPage) return;
  if (!held) {
    self.close_now();
    return;
  }
  self.closing_ = Closing::kAskingDj;
  ask_to_close_with_pending_edits(self.gtk_window(),
                                  [&self, alive = std::weak_ptr<int>(self.alive_)](bool close) {
                                    if (alive.expired()) return;
                                    if (close) {
                                      self.close_now();
                                    } else {
                                      self.closing_ = Closing::kOpen;
                                    }
                                  });
}

void MainWindow::close_now() {
  if (closing_ == Closing::kClosed) return;
  closing_ = Closing::kClosed;
  // The close waits for a command under way (a sync commits its crates first): the window goes
  // at once, and the process ends once the command is done.
  gtk_widget_hide(window_);
  gdk_display_flush(gtk_widget_get_display(window_));
  on_run_event(application_, RunEvent::window("main", RunEvent::WindowEvent::kCloseRequested));
  gtk_widget_destroy(window_);
}

void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(kProductName).c_str());
  webkit_application_info_set_version(info, 0, 1, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), data);
}

WebKitWebView* MainWindow::on_create_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<MainWindow*>(data)->view_;
}

}  // namespace tavix::shell
