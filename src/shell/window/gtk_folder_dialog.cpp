#include "shell/window/gtk_folder_dialog.h"

#include <optional>

#include "shell/window/ui_thread.h"

namespace tavix::shell {

// What one open dialog answers to; owned by its response handler.
struct GtkFolderDialog::Shown {
  std::shared_ptr<GtkFolderDialog> owner;
  Answer answer;
};

void GtkFolderDialog::on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // A cancelled dialog may report more than one response: only the first counts, and the
  // handler goes away with it (which frees `data`).
  auto* shown = static_cast<Shown*>(data);
  Answer answer = std::move(shown->answer);
  std::shared_ptr<GtkFolderDialog> owner = shown->owner;
  g_signal_handlers_disconnect_by_data(dialog, data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = filename;
      g_free(filename);
    }
  }
  answer(std::move(path));
  // The dialog still touches itself after this handler returns (it hides on cancel), so it is
  // released, and the next one shown, only once the loop is idle again.
  g_idle_add(
      [](gpointer owned) {
        g_object_unref(owned);
        return G_SOURCE_REMOVE;
      },
      dialog);
  run_on_ui_thread([owner = std::move(owner)] {
    owner->showing_ = false;
    owner->show_next();
  });
}

void GtkFolderDialog::free_shown(gpointer data, GClosure*) {
  std::unique_ptr<Shown> owned(static_cast<Shown*>(data));
}

void GtkFolderDialog::pick_folder(std::string title, Answer answer) {
  run_on_ui_thread(
      [self = shared_from_this(), title = std::move(title), answer = std::move(answer)]() mutable {
        self->waiting_.push_back(Request{std::move(title), std::move(answer)});
        self->show_next();
      });
}

void GtkFolderDialog::set_parent(GtkWindow* parent) { parent_ = parent; }

void GtkFolderDialog::show_next() {
  if (showing_ || waiting_.empty()) return;
  Request request = std::move(waiting_.front());
  waiting_.pop_front();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      request.title.c_str(), parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto shown = std::make_unique<Shown>(Shown{shared_from_this(), std::move(request.answer)});
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), shown.release(), free_shown,
                        GConnectFlags{});
  showing_ = true;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tavix::shell
