#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavix::sync {

// The path with "." dropped, ".." taking away the component before it (never the root),
// repeated separators gone and no trailing separator. Never touches the disk.
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

// Whether `path` is `prefix` or lies below it, comparing whole components exactly.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& prefix);

// Where `path` is once `moved_from` has become `moved_to` (itself when it is not at or below
// `moved_from`). Lexical.
std::filesystem::path follow_move(const std::filesystem::path& path,
                                  const std::filesystem::path& moved_from,
                                  const std::filesystem::path& moved_to);

// The text as an absolute, normalized path inside the (normalized) music root. Errors:
// "Caminho inválido: '{}' não é absoluto." and "Caminho inválido: '{}' está fora da pasta de
// músicas configurada." with the text as sent.
Result<std::filesystem::path> resolve_in_music_folder(const std::filesystem::path& root,
                                                      const std::string& text);

// The components of a relative path as text; empty for "." or the empty path.
std::vector<std::string> relative_segments(const std::filesystem::path& relative);

// Where the entry at `path` really is: its deepest existing ancestor with every link
// resolved, followed by the components below it. The entry itself is not resolved, so a link
// stays the link. Fails when an existing ancestor cannot be resolved (a broken link).
Result<std::filesystem::path> real_entry_location(const std::filesystem::path& path);

}  // namespace tavix::sync
