#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavix {

// The system's folder-selection dialog.
class FolderDialog {
 public:
  // The chosen folder's path, or none when the user cancelled.
  using Answer = std::function<void(std::optional<std::string> path)>;

  virtual ~FolderDialog() = default;
  // Shows a dialog titled `title` and calls `answer` once when it closes. An implementation
  // that cannot show it may drop `answer` without calling it.
  virtual void pick_folder(std::string title, Answer answer) = 0;
};

// For programs without a window: every dialog is cancelled at once.
class NoFolderDialog final : public FolderDialog {
 public:
  void pick_folder(std::string, Answer answer) override { answer(std::nullopt); }
};

}  // namespace tavix
