// The program with the stand-ins that the window tests need: task commands that send progress
// events from a worker thread, wait (creating the file named by TAVIX_HARNESS_WAITING_FILE once
// they do) or answer a reply of a given size, and a local daemon (a sleeping child process)
// whose pid goes to the file named by TAVIX_HARNESS_DAEMON_PID_FILE.
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "download/slskd/slskd_state.h"
#include "lib/app.h"
#include "shell/application.h"
#include "shell/program.h"

namespace {

using namespace tavix;

Result<std::uint64_t> count_arg(const CommandContext& context, std::string_view key) {
  return context.record_arg<std::uint64_t>(
      key, [](const nlohmann::json& value) -> Result<std::uint64_t> {
        if (!value.is_number_unsigned()) return make_error("expected a count");
        return value.get<std::uint64_t>();
      });
}

void add_progress_command(shell::Application& application) {
  application.dispatcher().register_task<std::string>(
      "download_from_youtube", [](const CommandContext& c) { return c.text_arg("request"); },
      [](App& app, std::string request) -> asio::awaitable<CommandReply> {
        for (int step = 1; step <= 3; ++step) {
          json::JsonWriter payload;
          payload.begin_object().key("request").string(request).key("step").number(step);
          app.emit("youtube-download-progress", payload.end_object().take());
        }
        co_return json::JsonWriter().string("done").take();
      });
  // A command that does not answer for ten minutes, as a sign-in waiting for the browser; the
  // file tells a test that the call has arrived and waits.
  application.dispatcher().register_task<std::string>(
      "check_youtube_quality", [](const CommandContext& c) { return c.text_arg("url"); },
      [](App&, std::string) -> asio::awaitable<CommandReply> {
        auto executor = co_await asio::this_coro::executor;
        asio::steady_timer timer(executor, std::chrono::minutes(10));
        if (const char* waiting_file = std::getenv("TAVIX_HARNESS_WAITING_FILE")) {
          std::ofstream(waiting_file) << "waiting\n";
        }
        co_await timer.async_wait(asio::use_awaitable);
        co_return json::JsonWriter().string("late").take();
      });
  // A command on the command thread that holds on, as a sync committing its crates, until the
  // file `release` exists (a minute at most); it creates the file `waiting` once it holds.
  application.dispatcher().register_inline<nlohmann::json>(
      "apply_crate_changes",
      [](const CommandContext& c) {
        return c.record_arg<nlohmann::json>(
            "request", [](const nlohmann::json& value) -> Result<nlohmann::json> { return value; });
      },
      [](App&, nlohmann::json request) -> CommandReply {
        std::ofstream(request.value("waiting", "")) << "held\n";
        const std::string release = request.value("release", "");
        for (int tenth = 0; tenth < 600 && !std::ifstream(release).good(); ++tenth) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return json::JsonWriter().string("released").take();
      });
  // A scan's burst of numbered events, as fast as the command thread can send them.
  application.dispatcher().register_inline<std::uint64_t>(
      "scan_duplicates", [](const CommandContext& c) { return count_arg(c, "count"); },
      [](App& app, std::uint64_t count) -> CommandReply {
        for (std::uint64_t step = 0; step < count; ++step) {
          json::JsonWriter payload;
          payload.begin_object().key("step").number(step).end_object();
          app.emit("burst-progress", payload.take());
        }
        return json::JsonWriter().number(count).take();
      });
  // A preview's reply of any size: a text of `size` bytes, mostly two-byte characters, so that
  // a cut or a mangled reply shows.
  application.dispatcher().register_inline<std::uint64_t>(
      "preview_sync", [](const CommandContext& c) { return count_arg(c, "size"); },
      [](App&, std::uint64_t size) -> CommandReply {
        std::string text;
        text.reserve(size);
        while (text.size() + 2 <= size) text += text.size() % 200 == 0 ? "\n" : "\xc3\xa7";
        if (text.size() < size) text += 'a';
        return json::JsonWriter().string(text).take();
      });
  // A sync's reply shaped as a large preview is, some three quarters of `size` bytes: crates of
  // tracks, one crate larger than any piece the page parses at once, and texts with quotes,
  // brackets and accents.
  application.dispatcher().register_inline<std::uint64_t>(
      "run_sync", [](const CommandContext& c) { return count_arg(c, "size"); },
      [](App&, std::uint64_t size) -> CommandReply {
        json::JsonWriter out;
        out.begin_object().key("changes").begin_array();
        for (std::uint64_t crate = 0; crate < size / 1200; ++crate) {
          out.begin_object().key("name").string("Pasta \"[,]{}\\ \xc3\xa7 " +
                                                std::to_string(crate));
          out.key("tracks").begin_array();
          for (int track = 0; track < 20; ++track) {
            out.string("/m\xc3\xbasica/" + std::to_string(crate) + "/Faixa " +
                       std::to_string(track) + ".mp3");
          }
          out.end_array().end_object();
        }
        out.end_array().key("one_big").begin_object().key("tracks").begin_array();
        for (std::uint64_t track = 0; track < size / 60; ++track) {
          out.string("Faixa \xc3\xa9 " + std::to_string(track));
        }
        out.end_array().end_object();
        out.key("__proto__").begin_object().key("k").begin_array().end_array().end_object();
        return out.key("total").number(size).end_object().take();
      });
}

void start_stand_in_daemon(shell::Application& application) {
  const char* pid_file = std::getenv("TAVIX_HARNESS_DAEMON_PID_FILE");
  if (pid_file == nullptr) return;
  auto process = platform::ChildProcess::spawn("/bin/sleep", {"600"}, {});
  if (!process) std::abort();
  std::ofstream(pid_file) << process->pid() << "\n";
  auto state = application.app().state<slskd::SlskdState>();
  application.runtime().block_on([&]() -> asio::awaitable<void> {
    auto slot = co_await state->slot.lock();
    *slot = slskd::SlskdRuntime{std::move(*process), "http://127.0.0.1:5030", "key"};
  }());
}

}  // namespace

int main(int argc, char** argv) {
  shell::run_program(argc, argv, [](shell::Application& application) {
    add_progress_command(application);
    start_stand_in_daemon(application);
  });
}
