#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/command_call.h"
#include "lib/command_thread.h"

namespace tavix {

class App;

// Where a command's body runs.
enum class CommandRuns {
  kInline,  // one at a time, in call order, on the command thread
  kTask,    // as a task of the async runtime, concurrently with everything else
};

// The arguments of a command that takes none from the page.
struct NoArgs {};
inline Result<NoArgs> no_args(const CommandContext&) { return NoArgs{}; }

// Reads a command's page arguments; the error is already framed for the page.
template <class Args>
using ArgsReader = std::function<Result<Args>(const CommandContext&)>;
// A body that runs to its end on the command thread, given the handle and its arguments.
template <class Args>
using InlineBody = std::function<CommandReply(App&, Args)>;
// A body that runs as a task and may wait on the network or on other tasks.
template <class Args>
using TaskBody = std::function<asio::awaitable<CommandReply>(App&, Args)>;

// Maps the page's command names to their bodies and runs each call where its command runs.
class Dispatcher {
 public:
  explicit Dispatcher(App& app);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Registration happens at start-up, each name once.
  // Every argument is read before the body runs; the first failure is the reply.
  template <class Args>
  void register_inline(std::string_view name, ArgsReader<Args> read_args, InlineBody<Args> body) {
    add_inline(name,
               [read_args = std::move(read_args),
                body = std::move(body)](CommandContext& context) -> CommandReply {
                 auto args = read_args(context);
                 if (!args) return std::move(args).take_error();
                 return body(context.app(), std::move(*args));
               });
  }
  template <class Args>
  void register_task(std::string_view name, ArgsReader<Args> read_args, TaskBody<Args> body) {
    add_task(name,
             [read_args = std::move(read_args),
              body = std::move(body)](CommandContext& context) -> asio::awaitable<CommandReply> {
               auto args = read_args(context);
               if (!args) co_return std::move(args).take_error();
               co_return co_await body(context.app(), std::move(*args));
             });
  }

  // Runs the call, or answers "Command {} not found" for a name without a body. Returns
  // whether a body took the call.
  bool dispatch(CommandCall call);

  // Every registered name with where its body runs, in byte order of the names.
  std::vector<std::pair<std::string, CommandRuns>> registered_commands() const;

  // Blocks until the synchronous command that is running now, if any, has returned.
  void wait_for_inline_command() { inline_thread_.wait_for_running(); }

  // "Command {} not found"
  static std::string not_found_text(std::string_view name);

  // Each reads the arguments, then runs the body.
  using InlineEntry = std::function<CommandReply(CommandContext&)>;
  using TaskEntry = std::function<asio::awaitable<CommandReply>(CommandContext&)>;

 private:
  struct Command {
    InlineEntry inline_entry;  // set for inline commands
    TaskEntry task_entry;      // set for task commands
  };
  void add_inline(std::string_view name, InlineEntry entry);
  void add_task(std::string_view name, TaskEntry entry);

  App& app_;
  std::map<std::string, Command, std::less<>> commands_;
  CommandThread inline_thread_;
};

}  // namespace tavix
