// Scans generated small tagged MP3 files for duplicates, with every progress event turned into
// its JSON text as the window would send it, and compares the rate with python3-mutagen
// reading the same two tags of the same files in the same run.
//
//   duplicate_scan_bench [file count (20000)] [work folder (a fresh temporary one)]
// TAVIX_BENCH_PYTHON names the interpreter (default /usr/bin/python3).
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "library/duplicate_json.h"
#include "library/duplicate_scan.h"

namespace {

namespace fs = std::filesystem;

void put_syncsafe(std::string& out, std::uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
}

// An ID3v2.4 text frame in UTF-8.
std::string text_frame(const char* id, const std::string& text) {
  std::string frame = id;
  put_syncsafe(frame, static_cast<std::uint32_t>(text.size() + 1));
  frame += std::string("\0\0", 2);
  frame += '\x03';
  frame += text;
  return frame;
}

// An ID3v2.4 tag with artist and title, then a few silent MPEG-1 Layer III frames.
std::string tagged_mp3(const std::string& artist, const std::string& title) {
  const std::string frames = text_frame("TPE1", artist) + text_frame("TIT2", title);
  std::string bytes = "ID3";
  bytes += std::string("\x04\x00\x00", 3);
  put_syncsafe(bytes, static_cast<std::uint32_t>(frames.size()));
  bytes += frames;
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  for (int i = 0; i < 8; ++i) bytes += frame;
  return bytes;
}

// 100 folders; every song but the tenth exists twice, in different folders.
void generate(const fs::path& root, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t song = i / 2;
    const fs::path folder = root / ("folder " + std::to_string(i % 100));
    if (i < 100) fs::create_directories(folder);
    const std::string suffix = song % 10 == 0 ? " (" + std::to_string(i) + ")" : "";
    std::ofstream(folder / ("track " + std::to_string(i) + ".mp3"), std::ios::binary) << tagged_mp3(
        "Artist " + std::to_string(song % 997), "Song " + std::to_string(song) + suffix);
  }
}

double mutagen_rate(const fs::path& root) {
  // Debian's interpreter, which python3-mutagen installs into, unless told otherwise.
  const char* python = std::getenv("TAVIX_BENCH_PYTHON");
  const std::string command = std::string(python != nullptr ? python : "/usr/bin/python3") + " " +
                              TAVIX_MUTAGEN_SCRIPT + " '" + root.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::array<char, 256> line{};
  double rate = 0;
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
    std::cout << "  " << line.data();
    std::sscanf(line.data(), "mutagen_files_per_second %lf", &rate);
  }
  ::pclose(pipe);
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 20000;
  fs::path root;
  bool remove_after = false;
  if (argc > 2) {
    root = argv[2];
  } else {
    std::string pattern = (fs::temp_directory_path() / "tavix-dup-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    remove_after = true;
  }
  fs::remove_all(root / "music");
  generate(root / "music", count);

  std::size_t events = 0;
  std::size_t event_bytes = 0;
  const tavix::library::ScanProgressSink progress =
      [&](const tavix::library::DuplicatesScanProgress& p) {
        event_bytes += tavix::library::to_json(p).text().size();
        ++events;
      };
  const auto started = std::chrono::steady_clock::now();
  auto result = tavix::library::scan_duplicates((root / "music").string(), progress);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result) {
    std::cerr << result.error() << "\n";
    return 1;
  }
  const double scan_rate = static_cast<double>(result->total_scanned) / seconds;
  std::cout << "scan_duplicates: " << result->total_scanned << " files, " << result->groups.size()
            << " groups, " << events << " events (" << event_bytes << " bytes) in " << seconds
            << " s\n";
  std::cout << "scan_files_per_second " << scan_rate << "\n";
  std::cout << "mutagen (artist and title of the same files):\n";
  const double mutagen = mutagen_rate(root / "music");
  if (mutagen > 0) std::cout << "ratio " << scan_rate / mutagen << " (target: at least 3)\n";
  if (remove_after) fs::remove_all(root);
  return 0;
}
