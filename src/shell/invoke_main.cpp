// tavix-invoke COMMAND [JSON-ARGS]: runs one command through the program's dispatcher and
// prints each event as {"event":NAME,"payload":...}, then {"ok":REPLY} or {"error":TEXT}.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "lib/events.h"
#include "lib/page_args.h"
#include "platform/program_arguments.h"
#include "platform/stream_lock.h"
#include "shell/application.h"
#include "shell/bridge/reply_json.h"
#include "shell/run_event.h"

namespace {

// Prints events as lines; events may come from any thread.
class PrintedEvents final : public tavix::EventSink {
 public:
  void emit(std::string_view event, const tavix::json::JsonText& payload) override {
    tavix::json::JsonWriter line;
    line.begin_object().key("event").string(event).key("payload").value(payload).end_object();
    const std::string text = std::move(line.take()).take();
    std::lock_guard lock(mutex_);
    std::cout << text << '\n' << std::flush;
  }

 private:
  // Keeps lines whole.
  std::mutex mutex_;
};

int usage() {
  std::cerr << "usage: tavix-invoke COMMAND [JSON-ARGS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 on every system: a folder's name in the JSON arrives whole.
  const std::vector<std::string> arguments = tavix::platform::program_arguments(argc, argv);
  if (arguments.size() < 2 || arguments.size() > 3) return usage();
  tavix::PageArgs args;
  if (arguments.size() == 3) {
    auto parsed = tavix::parse_page_args(arguments[2]);
    if (!parsed) {
      std::cerr << "tavix-invoke: JSON-ARGS is not valid JSON\n";
      return 2;
    }
    args = std::move(*parsed);
  }

  PrintedEvents events;
  tavix::shell::Application application(events, std::make_shared<tavix::NoFolderDialog>());
  std::promise<tavix::CommandReply> answered;
  auto reply = answered.get_future();
  application.dispatcher().dispatch(tavix::CommandCall{
      arguments[1], std::move(args),
      [&answered](tavix::CommandReply result) { answered.set_value(std::move(result)); }});
  tavix::CommandReply result = reply.get();

  using tavix::shell::RunEvent;
  tavix::shell::on_run_event(application, RunEvent::of(RunEvent::Kind::kExit));

  if (result) {
    // The reply's text as it is: a second copy of a large reply would double its memory. The
    // lock on stdout (std::cout writes through it) keeps a late event line out of this one.
    const std::string& text = result->text();
    const tavix::platform::StreamLock whole_line(stdout);
    std::fputs("{\"ok\":", stdout);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputs("}\n", stdout);
    std::fflush(stdout);
  } else {
    std::cout << tavix::shell::bridge_reply_json(result) << '\n' << std::flush;
  }
  std::fflush(nullptr);
  // Background tasks end with the process.
  std::_Exit(result ? 0 : 1);
}
