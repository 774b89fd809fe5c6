// Splits child output as PipedProcess reads it (64 KiB at a time) and prints the time taken for
// one 100 MB line without a break and for 100 MB of short progress lines. Both should take well
// under a second; a time that grows with the square of the line's length means rescanning.
//
//   line_splitter_bench [megabytes]   (default 100)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/line_splitter.h"

namespace {

double seconds_to_split(const std::string& read, std::size_t total, std::size_t& lines) {
  tavix::platform::LineSplitter splitter(64 * 1024);
  lines = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t sent = 0; sent < total; sent += read.size()) {
    splitter.feed(read, [&](tavix::platform::StreamLine) { ++lines; });
  }
  if (splitter.finish()) ++lines;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const std::size_t total = megabytes * 1000 * 1000;
  std::size_t lines = 0;
  const double endless = seconds_to_split(std::string(64 * 1024, 'x'), total, lines);
  std::printf("one %zu MB line: %.3f s, %zu line(s)\n", megabytes, endless, lines);
  std::string progress;
  while (progress.size() < 64 * 1024) {
    progress += "[download]  45.5% of    3.20MiB at    1.00MiB/s ETA 00:01\n";
  }
  const double short_lines = seconds_to_split(progress, total, lines);
  std::printf("%zu MB of progress lines: %.3f s, %zu lines\n", megabytes, short_lines, lines);
  return 0;
}
