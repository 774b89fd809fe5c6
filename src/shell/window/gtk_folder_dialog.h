#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <memory>
#include <string>

#include "lib/folder_dialog.h"

namespace tavix::shell {

// The folder dialog on GTK: shown from the UI thread, modal and transient for the main window
// once it is known, answered when the user closes it. One dialog at a time: a call made while
// one is open waits for it to close. The caller's task waits without holding the UI thread or
// a worker.
class GtkFolderDialog final : public FolderDialog,
                              public std::enable_shared_from_this<GtkFolderDialog> {
 public:
  void pick_folder(std::string title, Answer answer) override;
  // The window that later dialogs belong to; from the UI thread.
  void set_parent(GtkWindow* parent);

 private:
  struct Request {
    std::string title;
    Answer answer;
  };
  struct Shown;

  static void on_response(GtkNativeDialog* dialog, gint response, gpointer data);
  static void free_shown(gpointer data, GClosure*);
  void show_next();

  // The members below are touched on the UI thread only.
  GtkWindow* parent_ = nullptr;
  bool showing_ = false;
  std::deque<Request> waiting_;
};

}  // namespace tavix::shell
