/*
 * Shows a native folder dialog from a coroutine and returns the chosen path. The dialog answers
 * through a callback, so pick_folder wraps the coroutine's completion handler in a OneShot that
 * the callback shares, and the answer resumes the waiting task. One table drives the registration
 * of the picker commands, which differ only in name and title.
 */
#include "commands/folder_commands.h"

#include <array>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <memory>
#include <utility>

#include "lib/app.h"
#include "lib/folder_dialog.h"
#include "lib/utf8.h"

namespace tavix::commands {

namespace {

// Carries one answer from the dialog to the waiting task. When the dialog drops its end
// without answering, the task gets none instead of waiting for ever.
template <class Handler>
class OneShot {
 public:
  explicit OneShot(Handler handler) : handler_(std::move(handler)) {}
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  // If send already ran, this does nothing; otherwise the waiting task resumes with no path.
  ~OneShot() { send(std::nullopt); }

  void send(std::optional<std::string> value) {
    if (!handler_) return;
    // The handler is taken out and the member cleared before posting, so a second send, or the
    // destructor after an answer, finds nothing to call.
    auto handler = std::move(*handler_);
    handler_.reset();
    // Must be read before the lambda below moves the handler away.
    auto executor = asio::get_associated_executor(handler);
    // Posting resumes the task on its own executor instead of inside the dialog's callback.
    asio::post(executor, [handler = std::move(handler), value = std::move(value)]() mutable {
      std::move(handler)(std::move(value));
    });
  }

 private:
  std::optional<Handler> handler_;
};

struct Picker {
  std::string_view command;
  std::string_view title;
};

constexpr std::array<Picker, 5> kPickers = {{
    {"pick_music_folder", "Selecionar pasta de músicas"},
    {"pick_serato_folder", "Selecionar pasta _Serato_"},
    {"pick_duplicates_folder", "Selecionar pasta para buscar duplicadas"},
    {"pick_download_folder", "Selecionar pasta de destino dos downloads"},
    {"pick_shared_folder", "Selecionar pasta para compartilhar no Soulseek"},
}};

}  // namespace

asio::awaitable<std::optional<std::string>> pick_folder(App& app, std::string_view title) {
  auto dialog = app.state<FolderDialog>();
  // Named, not a temporary of the co_await expression: g++ 12 may destroy such temporaries
  // twice across the suspension.
  auto show_dialog = [dialog, title](auto handler) {
    // Shared ownership lets the callback be copied although the handler is move-only; when the
    // last copy goes, the OneShot destructor answers.
    auto channel = std::make_shared<OneShot<decltype(handler)>>(std::move(handler));
    dialog->pick_folder(std::string(title), [channel](std::optional<std::string> answer) {
      channel->send(std::move(answer));
    });
  };
  auto path = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                            void(std::optional<std::string>)>(
      std::move(show_dialog), asio::use_awaitable);
  if (path) path = to_valid_utf8(*path);
  co_return path;
}

void register_folder_commands(Dispatcher& dispatcher) {
  for (const Picker& picker : kPickers) {
    dispatcher.register_task<NoArgs>(
        picker.command, no_args,
        [title = picker.title](App& app, NoArgs) -> asio::awaitable<CommandReply> {
          auto path = co_await pick_folder(app, title);
          // A missing path is a normal reply of null, not an error.
          co_return json::JsonWriter().string_or_null(path).take();
        });
  }
}

}  // namespace tavix::commands
