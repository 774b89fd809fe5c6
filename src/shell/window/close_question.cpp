/*
 * Builds a modal warning about unapplied edits and reports the choice through a callback, without
 * running a nested main loop. The callback moves to the heap and belongs to the signal connection
 * until a response takes it out.
 */
#include "shell/window/close_question.h"

#include <memory>

namespace tavix::shell {

namespace {

using Answer = std::function<void(bool)>;

constexpr const char* kCloseQuestionTitle = "Alterações não aplicadas";
constexpr const char* kCloseQuestionText = "Fechar o Tavix sem aplicar as alterações nas crates?";
constexpr const char* kCloseQuestionDetail =
    "As edições feitas na tela Crates ainda não foram aplicadas e serão perdidas.";
// With mnemonics: Alt+C and Alt+F.
constexpr const char* kKeepEditingLabel = "_Continuar editando";
constexpr const char* kCloseAnywayLabel = "_Fechar sem aplicar";

// Runs when the connection goes away, so the callback is also freed if the dialog is destroyed
// with its parent before any response.
void free_answer(gpointer data, GClosure*) {
  std::unique_ptr<Answer> owned(static_cast<Answer*>(data));
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  // Taken out first: destroying the dialog frees `data`, and closing the window may destroy it.
  Answer answer = std::move(*static_cast<Answer*>(data));
  // Disconnecting first keeps a further response from reaching a callback already moved out.
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Just the accept button gives true; Cancel, Escape and closing the dialog arrive as other
  // responses and give false.
  answer(response == GTK_RESPONSE_ACCEPT);
}

}  // namespace

void ask_to_close_with_pending_edits(GtkWindow* parent, Answer answer) {
  // The "%s" keeps a percent sign in the text from being read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", kCloseQuestionText);
  gtk_window_set_title(GTK_WINDOW(dialog), kCloseQuestionTitle);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kCloseQuestionDetail);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), kKeepEditingLabel, GTK_RESPONSE_CANCEL,
                         kCloseAnywayLabel, GTK_RESPONSE_ACCEPT, nullptr);
  // Enter keeps the edits: losing them takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  auto owned = std::make_unique<Answer>(std::move(answer));
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), owned.release(), free_answer,
                        GConnectFlags{});
  gtk_widget_show_all(dialog);
}

}  // namespace tavix::shell
