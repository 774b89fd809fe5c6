/*
 * Registration fills commands_; dispatch then looks a call up by name and either spawns run_task
 * on the app's runtime or posts the body to inline_thread_. Both routes build a CommandContext,
 * turn an exception into an error reply and answer through call.reply. Calls in progress refer to
 * their entry in commands_, so the entry must outlive them.
 */
#include "lib/dispatcher.h"

#include <exception>

#include "lib/app.h"

namespace tavix {

namespace {

// A body that throws has a bug; the caller still gets one answer instead of a dead process.
CommandReply reply_for_exception(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return make_error(e.what());
  } catch (...) {
    return make_error("unknown error");
  }
}

// The coroutine holds app and body by reference, while call is taken by value so that it lives in
// the coroutine frame across suspensions.
asio::awaitable<void> run_task(App& app, const Dispatcher::TaskEntry& body, CommandCall call) {
  CommandContext context(app, std::move(call.name), std::move(call.args));
  std::exception_ptr failure;
  CommandReply reply = make_error("");
  try {
    reply = co_await body(context);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) reply = reply_for_exception(failure);
  call.reply(std::move(reply));
}

}  // namespace

Dispatcher::Dispatcher(App& app) : app_(app) {}

void Dispatcher::add_inline(std::string_view name, InlineEntry entry) {
  // An empty std::function marks the other kind; dispatch and registered_commands test only
  // task_entry.
  commands_[std::string(name)] = Command{std::move(entry), nullptr};
}

void Dispatcher::add_task(std::string_view name, TaskEntry entry) {
  commands_[std::string(name)] = Command{nullptr, std::move(entry)};
}

std::vector<std::pair<std::string, CommandRuns>> Dispatcher::registered_commands() const {
  std::vector<std::pair<std::string, CommandRuns>> registered;
  for (const auto& [name, command] : commands_) {
    registered.emplace_back(name, command.task_entry ? CommandRuns::kTask : CommandRuns::kInline);
  }
  return registered;
}

std::string Dispatcher::not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool Dispatcher::dispatch(CommandCall call) {
  auto found = commands_.find(call.name);
  if (found == commands_.end()) {
    call.reply(make_error(not_found_text(call.name)));
    return false;
  }
  const Command& command = found->second;
  if (command.task_entry) {
    app_.runtime().spawn_detached(run_task(app_, command.task_entry, std::move(call)));
    return true;
  }
  // The address of command stays valid when more names are added, since std::map nodes do not
  // move.
  inline_thread_.post(UniqueCallback([this, &command, call = std::move(call)]() mutable {
    CommandContext context(app_, std::move(call.name), std::move(call.args));
    CommandReply reply = make_error("");
    try {
      reply = command.inline_entry(context);
    } catch (...) {
      // CommandThread::work has no handler, so an exception that left this job would terminate the
      // program.
      reply = reply_for_exception(std::current_exception());
    }
    call.reply(std::move(reply));
  }));
  return true;
}

}  // namespace tavix
