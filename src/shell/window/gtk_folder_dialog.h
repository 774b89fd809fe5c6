#pragma once

#include "lib/folder_dialog.h"

namespace tavix::shell {

// The folder dialog on GTK: shown from the UI thread, answered when the user closes it. The
// caller's task waits without holding the UI thread or a worker.
class GtkFolderDialog final : public FolderDialog {
 public:
  void pick_folder(std::string title, Answer answer) override;
};

}  // namespace tavix::shell
