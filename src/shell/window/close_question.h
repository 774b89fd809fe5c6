#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace tavix::shell {

// Asks, in a dialog over `parent`, whether to close although the crate edits were not applied.
// `answer` gets true for "Fechar sem aplicar", false for "Continuar editando" or a dismissed
// dialog. On the UI thread; returns at once.
void ask_to_close_with_pending_edits(GtkWindow* parent, std::function<void(bool)> answer);

}  // namespace tavix::shell
