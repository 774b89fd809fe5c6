// sync_bench [TRACKS] [FOLDERS]: times preview_sync and a first and a second run_sync on a
// generated tree (FOLDERS leaf folders three levels deep, TRACKS tracks spread over them)
// beside `find DIR -type f` on the same tree, and prints the ratios and each phase's peak
// memory. Run on demand; never part of the tests.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/music_scan.h"
#include "sync/sync_apply.h"
#include "sync/sync_plan.h"
#include "sync/sync_records_json.h"

namespace {

namespace fs = std::filesystem;

struct Measure {
  double seconds = 0;
  long peak_kib = 0;
};

// Runs `phase` in a child process so that its peak memory is its own.
Measure measure(const std::function<void()>& phase) {
  // After the fork the two processes share no ordinary memory, so the child sends its time back
  // through this pipe.
  int timing[2];
  if (pipe(timing) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(timing[0]);
    // The clock starts inside the child, which keeps the cost of the fork and of the wait out of
    // the result.
    const auto start = std::chrono::steady_clock::now();
    phase();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (write(timing[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
    // _exit skips the flush of stdio buffers. With exit, text the parent had buffered before the
    // fork, such as the "generated" line when output goes to a file, would be printed again by
    // each child.
    _exit(0);
  }
  // The parent has to give up its write end before reading: end of file comes only when no write
  // end is open. A phase that ends early with _exit(1) then makes read return 0 instead of
  // blocking forever.
  close(timing[1]);
  Measure result;
  if (read(timing[0], &result.seconds, sizeof result.seconds) != sizeof result.seconds) {
    std::fprintf(stderr, "a phase failed\n");
    std::exit(1);
  }
  close(timing[0]);
  int status = 0;
  struct rusage usage {};
  // Linux reports the larger of the child's own peak and that of the children it waited for, so
  // measure_find's figure includes the find process.
  wait4(child, &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  return result;
}

// The median of several runs, with the peak memory of the largest.
Measure median_of(int runs, const std::function<Measure()>& one) {
  std::vector<Measure> all;
  for (int i = 0; i < runs; ++i) all.push_back(one());
  std::sort(all.begin(), all.end(),
            [](const Measure& a, const Measure& b) { return a.seconds < b.seconds; });
  // With 5 runs this is index 2, the third fastest; with 3 runs it is index 1. There must be at
  // least one run, and an even number would give the upper of the two middle ones.
  Measure median = all[all.size() / 2];
  for (const Measure& m : all) median.peak_kib = std::max(median.peak_kib, m.peak_kib);
  return median;
}

// Replaces the calling process and never returns, so it may only be called in a forked child. The
// output goes to /dev/null to keep the listing out of the report; 127 is the shell's usual code
// for a command that could not be started.
void run_find(const fs::path& music) {
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  execlp("find", "find", music.c_str(), "-type", "f", static_cast<char*>(nullptr));
  _exit(127);
}

// Forks a second time inside the measured child: exec would replace the process that still has to
// write its time to the pipe.
Measure measure_find(const fs::path& music) {
  return measure([&] {
    const pid_t pid = fork();
    if (pid == 0) run_find(music);
    int status = 0;
    waitpid(pid, &status, 0);
  });
}

// Turns a leaf number into a three-level path. For 2000 folders, leaves_per_middle is 2199 / 200 =
// 10, and leaf 1234 becomes a = 1234 / 100 = 12, b = 123 % 10 = 3 and c = 4, that is "Genre
// 12/Artist 3/Album 4". Rounding leaves_per_middle up keeps a below 20 when the count does not
// divide evenly.
void generate_tree(const fs::path& music, int tracks, int folders) {
  const int top = 20;
  const int middle = 10;
  const int leaves_per_middle = (folders + top * middle - 1) / (top * middle);
  int made = 0;
  for (int leaf = 0; leaf < folders; ++leaf) {
    const int a = leaf / (middle * leaves_per_middle);
    const int b = (leaf / leaves_per_middle) % middle;
    const int c = leaf % leaves_per_middle;
    const fs::path folder = music / ("Genre " + std::to_string(a)) /
                            ("Artist " + std::to_string(b)) / ("Album " + std::to_string(c));
    fs::create_directories(folder);
    // The first tracks % folders leaves take one track more, so the total is exact: 10 tracks in 4
    // folders give 3, 3, 2 and 2.
    const int here = tracks / folders + (leaf < tracks % folders ? 1 : 0);
    for (int t = 0; t < here; ++t, ++made) {
      const fs::path track = folder / ("Track " + std::to_string(t) + " - Song.mp3");
      // The tracks are empty files: the tree offers names and folders to walk but no audio data to
      // read.
      const int fd = open(track.c_str(), O_CREAT | O_WRONLY, 0644);
      close(fd);
    }
  }
  std::printf("generated %d tracks in %d leaf folders\n", made, folders);
}

// The target is a multiple of find's time: 0.5 s against 0.2 s is 2.50x, which misses a target of
// 2.0.
void print(const char* name, const Measure& phase, const Measure& find, double target) {
  const double ratio = phase.seconds / find.seconds;
  std::printf("%-22s %8.3f s  %6.2fx find (target %.1fx%s)  peak %6.1f MB\n", name, phase.seconds,
              ratio, target, ratio <= target ? "" : ", MISSED", phase.peak_kib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int tracks = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int folders = argc > 2 ? std::atoi(argv[2]) : 2000;
  std::string pattern = (fs::temp_directory_path() / "tavix-sync-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so it needs the string's own
  // writable buffer.
  const fs::path base = mkdtemp(pattern.data());
  const fs::path music = base / "music";
  const fs::path serato = base / "_Serato_";
  fs::create_directories(serato);
  generate_tree(music, tracks, folders);

  const tavix::sync::SyncRequest request{music.string(), serato.string(), true};
  const tavix::sync::SyncHost host;  // no events, no upload: the engine alone

  measure_find(music);  // warms the cache
  const Measure find = median_of(5, [&] { return measure_find(music); });
  // The scan alone, to show how much of each phase it takes.
  const Measure scan = median_of(5, [&] {
    return measure([&] {
      tavix::library::FolderNode root{".", {}, {}};
      tavix::library::scan_music_tree(root, music, true);
    });
  });
  const Measure preview = median_of(5, [&] {
    return measure([&] {
      // Turning the plan into JSON is part of the measured time. A failed plan leaves the child
      // before it writes its time, which measure() reports as a failed phase.
      auto plan = tavix::sync::plan_sync(music, serato, true);
      if (!plan) _exit(1);
      auto reply = tavix::sync::sync_preview_to_json(std::move(*plan));
    });
  });
  const Measure first = median_of(3, [&] {
    // Emptying the folder makes every one of these runs a first sync. It happens in the parent,
    // outside measure(), so it is not timed.
    fs::remove_all(serato);
    fs::create_directories(serato);
    return measure([&] {
      if (!tavix::sync::run_sync(host, request)) _exit(1);
    });
  });
  // Has to come after the first syncs and without clearing the folder: it measures a sync over
  // what the last of them left there.
  const Measure second = median_of(5, [&] {
    return measure([&] {
      if (!tavix::sync::run_sync(host, request)) _exit(1);
    });
  });

  std::printf("%-22s %8.3f s  peak %6.1f MB\n", "find -type f", find.seconds,
              find.peak_kib / 1024.0);
  std::printf("%-22s %8.3f s  %6.2fx find  peak %6.1f MB\n", "scan alone", scan.seconds,
              scan.seconds / find.seconds, scan.peak_kib / 1024.0);
  print("preview_sync", preview, find, 2.0);
  print("run_sync (first)", first, find, 8.0);
  print("run_sync (second)", second, find, 2.5);
  std::printf("peak memory target: 64 MB\n");
  fs::remove_all(base);
}
