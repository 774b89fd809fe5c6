#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::platform {

// The system's folder picker (Windows; the GTK shell has its own), titled `title` and modal to
// `owner` (a native window handle, or null). Blocks the calling thread, which runs the dialog's
// messages, until the user closes it. The chosen folder as UTF-8 text, or none when the user
// cancelled; the error is the system's text.
Result<std::optional<std::string>> pick_folder(std::string_view title, void* owner);

}  // namespace tavix::platform
