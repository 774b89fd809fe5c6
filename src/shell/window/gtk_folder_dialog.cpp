#include "shell/window/gtk_folder_dialog.h"

#include <gtk/gtk.h>

#include <memory>

#include "shell/window/ui_thread.h"

namespace tavix::shell {

namespace {

using Answer = FolderDialog::Answer;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // A cancelled dialog may report more than one response: only the first counts, and the
  // handler goes away with it (which frees `data`).
  Answer answer = std::move(*static_cast<Answer*>(data));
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
  // released only once the loop is idle again.
  g_idle_add(
      [](gpointer owned) {
        g_object_unref(owned);
        return G_SOURCE_REMOVE;
      },
      dialog);
}

void free_answer(gpointer data, GClosure*) {
  std::unique_ptr<Answer> owned(static_cast<Answer*>(data));
}

}  // namespace

void GtkFolderDialog::pick_folder(std::string title, Answer answer) {
  run_on_ui_thread([title = std::move(title), answer = std::move(answer)]() mutable {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    auto owned = std::make_unique<Answer>(std::move(answer));
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), owned.release(), free_answer,
                          GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

}  // namespace tavix::shell
