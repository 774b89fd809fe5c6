// Converts one stereo AAC file to MP3 320 with our pipeline and with
// `ffmpeg -i IN -c:a libmp3lame -b:a 320k -compression_level 0 OUT`, each in a child process,
// and prints the wall-time ratio and both peak memories.
//
//   transcode_bench [--minutes N] [--keep DIR]   (default 5 minutes; try 120 for a long mix)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "media/transcode.h"

// POSIX leaves the declaration of environ to the program; run() passes it on so that a child gets
// this process's environment.
extern char** environ;

namespace {

// The defaults describe a child that never started: status -1 is nonzero, so main's failure checks
// cover a failed spawn too.
struct Run {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// args points into the strings of argv, which therefore must not change or go away before
// posix_spawn returns. The list ends with a null pointer because exec-style calls find its length
// that way.
Run run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a path such as
  // /usr/bin/ffmpeg.
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return {};
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest peak of all
  // children so far, including the ffmpeg run that makes the input.
  wait4(pid, &status, 0, &usage);
  Run result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peak_kib = usage.ru_maxrss;
  // This is the raw wait status, not the exit code: an exit with 1 arrives as 256, a signal also
  // gives nonzero, and only a normal exit with 0 gives 0.
  result.status = status;
  return result;
}

int convert(const char* in, const char* out) {
  auto file = tavix::platform::open_file(out, tavix::platform::OpenMode::kWrite);
  if (!file) {
    std::fprintf(stderr, "%s\n", file.error().c_str());
    return 1;
  }
  auto bitrate = tavix::media::transcode_to_mp3(in, 320, *file);
  if (!bitrate) {
    std::fprintf(stderr, "%s\n", bitrate.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The child's side of the "ours" run. It has to come before the option loop, which skips unknown
  // names: the child would otherwise start a whole benchmark of its own.
  if (argc == 4 && std::string(argv[1]) == "--convert") return convert(argv[2], argv[3]);
  int minutes = 5;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "tavix-transcode-bench";
  // Options come in pairs of name and value, so a last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--minutes") minutes = std::atoi(argv[i + 1]);
    if (std::string(argv[i]) == "--keep") folder = argv[i + 1];
  }
  std::filesystem::create_directories(folder);
  // The length is part of the name, so a later run with the same --minutes and folder reuses the
  // file and another length gets its own.
  const auto input = (folder / ("input-" + std::to_string(minutes) + "min.m4a")).string();
  if (!std::filesystem::exists(input)) {
    // Music-like content: two tones and some noise, AAC at 256 kbit/s.
    const std::string source =
        "sine=frequency=440:duration=" + std::to_string(minutes * 60) +
        ",aformat=channel_layouts=stereo[a];anoisesrc=amplitude=0.1:duration=" +
        std::to_string(minutes * 60) + ",aformat=channel_layouts=stereo[b];[a][b]amix";
    const Run made = run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-filter_complex",
                          source, "-ar", "44100", "-c:a", "aac", "-b:a", "256k", input});
    if (made.status != 0) {
      std::fprintf(stderr, "could not make the input\n");
      return 1;
    }
  }
  // /proc/self/exe names the running program, so the conversion gets a fresh process whose peak
  // memory holds nothing from this one.
  const Run ours = run({"/proc/self/exe", "--convert", input, (folder / "ours.mp3").string()});
  const Run theirs =
      run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", input, "-c:a", "libmp3lame",
           "-b:a", "320k", "-compression_level", "0", (folder / "ffmpeg.mp3").string()});
  if (ours.status != 0 || theirs.status != 0) {
    std::fprintf(stderr, "a conversion failed\n");
    return 1;
  }
  std::printf("input: %d min stereo AAC\n", minutes);
  std::printf("tavix:  %.2f s, peak %.1f MB\n", ours.seconds, ours.peak_kib / 1024.0);
  std::printf("ffmpeg: %.2f s, peak %.1f MB\n", theirs.seconds, theirs.peak_kib / 1024.0);
  // Below 1.0 means tavix was faster: 6 s against 8 s prints 0.75. The memory limit is compared in
  // KiB, 64 * 1024 = 65536.
  std::printf("wall-time ratio tavix/ffmpeg: %.2f (target <= 1.0), peak under 64 MB: %s\n",
              ours.seconds / theirs.seconds, ours.peak_kib < 64 * 1024 ? "yes" : "no");
  return 0;
}
