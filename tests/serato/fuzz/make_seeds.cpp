// Writes a few well-formed crate and order files as starting points for the fuzzers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "serato/crate_encoder.h"
#include "serato/order_pref.h"

namespace {

// Binary mode keeps a byte of value 10 from growing into two on Windows. An existing seed of the
// same name is overwritten.
void write_seed(const std::filesystem::path& path, const tavix::serato::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds <crate seed folder> <order seed folder>\n");
    return 2;
  }
  const std::filesystem::path crate_folder = argv[1];
  const std::filesystem::path order_folder = argv[2];
  std::filesystem::create_directories(crate_folder);
  std::filesystem::create_directories(order_folder);

  tavix::serato::SeratoCrate crate;
  // Nothing is set on this crate, so the encoder fills in its defaults.
  write_seed(crate_folder / "default.crate", *tavix::serato::encode_crate(crate));
  // The second name mixes two-byte and four-byte UTF-8 characters.
  crate.tracks = {"Music/a.mp3", "Música/\xF0\x9F\x8E\xB5 b.flac"};
  crate.sort_reverse = 257;
  write_seed(crate_folder / "tracks.crate", *tavix::serato::encode_crate(crate));
  // A corrupt 4 GiB path length: reading it must never turn into a 4 GiB allocation.
  tavix::serato::Bytes corrupt = *tavix::serato::encode_crate(tavix::serato::SeratoCrate{});
  // The inner length is the outer one minus 8, the size of the inner tag and length field. The two
  // lengths therefore agree with each other, and just the end of the data contradicts them.
  const tavix::serato::Bytes huge_track = {'o', 't', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF,
                                           'p', 't', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xF7};
  corrupt.insert(corrupt.end(), huge_track.begin(), huge_track.end());
  write_seed(crate_folder / "huge_length.crate", corrupt);

  // Out of order on purpose: a sub-crate precedes its parent, two names differ only in case, and
  // "A%%B%%C" and "Zed%%x" have no listed parents.
  tavix::serato::NeworderPref pref{"[begin record]",
                                   {"Techno", "House%%Deep", "house", "House", "A%%B%%C", "Zed%%x"},
                                   "[end record]"};
  write_seed(order_folder / "example.pref", tavix::serato::serialize_neworder_pref(pref));
  // An empty name, and a name whose last level is empty, placed before its parent.
  pref.entries = {"", "A%%", "A"};
  write_seed(order_folder / "edge.pref", tavix::serato::serialize_neworder_pref(pref));
  return 0;
}
