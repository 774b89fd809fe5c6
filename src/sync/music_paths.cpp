/*
 * Decides where a path lies, first by its text and then by the disk. resolve_in_music_folder turns
 * sent text into a normalized path under the root, and path_is_within and follow_move compare such
 * paths component by component, so both sides must be normalized first. real_entry_location is the
 * one that asks the file system.
 */
#include "sync/music_paths.h"

#include <system_error>

#include "lib/utf8.h"
#include "platform/absolute_path.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace tavix::sync {

namespace {

bool entry_exists(const std::filesystem::path& path) { return platform::name_exists(path); }

Error invalid_path(const std::string& text, std::string_view reason) {
  return make_error("Caminho inválido: '" + text + "' " + std::string(reason));
}

}  // namespace

std::filesystem::path normalize_path_lexically(const std::filesystem::path& path) {
  std::filesystem::path normalized;
  std::size_t names = 0;
  // "/music/./a/../b/" yields "/", "music", ".", "a", "..", "b" and an empty part, and comes out
  // as "/music/b". The count of names keeps ".." from climbing past the root.
  for (const std::filesystem::path& part : path) {
    const std::string text = platform::path_to_utf8(part);
    if (text.empty() || text == ".") continue;
    if (text == "..") {
      if (names > 0) {
        normalized = normalized.parent_path();
        --names;
      }
      continue;
    }
    if (part == path.root_directory() && names == 0 && normalized.empty()) {
      normalized = part;
      continue;
    }
    normalized /= part;
    ++names;
  }
  return normalized;
}

bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto part = path.begin();
  for (auto wanted = prefix.begin(); wanted != prefix.end(); ++wanted, ++part) {
    // Whole components are compared, so "/music2/a" is not within "/music". A path shorter than
    // the prefix ends here too.
    if (part == path.end() || part->native() != wanted->native()) return false;
  }
  return true;
}

std::filesystem::path follow_move(const std::filesystem::path& path,
                                  const std::filesystem::path& moved_from,
                                  const std::filesystem::path& moved_to) {
  if (!path_is_within(path, moved_from)) return path;
  const std::filesystem::path below = path.lexically_relative(moved_from);
  // Equal paths give ".", which would otherwise be appended to the target as a component.
  return below == "." ? moved_to : moved_to / below;
}

Result<std::filesystem::path> resolve_in_music_folder(const std::filesystem::path& root,
                                                      const std::string& text) {
  const std::filesystem::path path = platform::path_from_utf8(text);
  if (!platform::is_absolute_path(path)) return invalid_path(text, "não é absoluto.");
  // Normalized before the check: "/music/../etc" must be judged as "/etc".
  std::filesystem::path normalized = normalize_path_lexically(path);
  if (!path_is_within(normalized, root)) {
    return invalid_path(text, "está fora da pasta de músicas configurada.");
  }
  return normalized;
}

std::vector<std::string> relative_segments(const std::filesystem::path& relative) {
  std::vector<std::string> segments;
  for (const std::filesystem::path& part : relative) {
    if (part.empty() || part == ".") continue;
    segments.push_back(to_valid_utf8(platform::path_to_utf8(part)));
  }
  return segments;
}

Result<std::filesystem::path> real_entry_location(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> below;
  std::filesystem::path ancestor = path;
  // The last name is set aside before anything is resolved, which keeps a link at the entry itself
  // unresolved.
  if (ancestor.has_filename()) {
    below.push_back(ancestor.filename());
    ancestor = ancestor.parent_path();
  }
  while (!entry_exists(ancestor) && ancestor.has_relative_path()) {
    below.push_back(ancestor.filename());
    ancestor = ancestor.parent_path();
  }
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(ancestor, error);
  if (error) return make_error(error.message());
  // The names were gathered from the deepest upwards, so they go back in reverse: with
  // "/music/link" leading to "/data" and "new" missing, "/music/link/new/x.mp3" becomes
  // "/data/new/x.mp3".
  for (auto part = below.rbegin(); part != below.rend(); ++part) real /= *part;
  return real;
}

}  // namespace tavix::sync
