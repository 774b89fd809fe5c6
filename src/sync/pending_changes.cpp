/*
 * Carries out a batch of moves in the music folder and makes the crate references follow. A first
 * pass validates the operations and works out where each source will stand once the earlier moves
 * are done; the additions are then rebased through those moves and the references loaded, all
 * before the first rename. A second pass locates each move on the disk again, renames the entry
 * and edits the references in memory, in batch order. The additions go in after the last move, and
 * one save writes the result.
 */
#include "sync/pending_changes.h"

#include <optional>

#include "lib/utf8.h"
#include "platform/absolute_path.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/bookkeeping_files.h"
#include "serato/paths.h"
#include "serato/track_paths.h"
#include "sync/music_paths.h"
#include "sync/reference_additions.h"

namespace tavix::sync {

namespace {

struct ResolvedOperation {
  // Used to look at the entry during validation, while it still stands where the request says.
  std::filesystem::path from;  // lexical, before earlier operations are taken into account
  std::filesystem::path to;
  // Points into the caller's operations, which must outlive this; error texts quote the paths from
  // there as sent.
  const CrateFileOperation* request;
  BatchMove move;  // lexical, once the earlier operations are done
};

// The real folders that every path is checked against.
struct MusicBounds {
  // Normalized but with links left in, so it is comparable with the paths as sent. When the music
  // folder is itself a link, real_root differs from it, and resolved paths must be compared with
  // that one instead.
  std::filesystem::path lexical_root;
  std::filesystem::path real_root;
  std::optional<std::filesystem::path> real_serato;
};

// A move with both ends where the file system will really act on them.
struct RealMove {
  std::filesystem::path from;
  std::filesystem::path to;
};

bool entry_exists(const std::filesystem::path& path) { return platform::name_exists(path); }

bool is_folder(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

std::string text_of(const std::filesystem::path& path) { return serato::path_display_text(path); }

// `applied` counts the moves finished before the failing one: a failure on the third of five reads
// "2 de 5".
std::string counters(std::uint64_t applied, std::uint64_t total) {
  return std::to_string(applied) + " de " + std::to_string(total) +
         " mudanças já tinham sido aplicadas antes deste erro.";
}

Error invalid_path(const std::string& text, std::string_view reason) {
  return make_error("Caminho inválido: '" + text + "' " + std::string(reason));
}

// Refuses a path that is not strictly inside the music folder once links are resolved, or
// that reaches into the Serato folder.
Result<std::filesystem::path> real_inside(const MusicBounds& bounds,
                                          const std::filesystem::path& lexical,
                                          const std::string& text) {
  // resolve_in_music_folder accepts the root itself, so it is refused here, and once more below in
  // its resolved form.
  if (lexical == bounds.lexical_root) return invalid_path(text, "é a própria pasta de músicas.");
  auto real = real_entry_location(lexical);
  // A path that cannot be resolved gets the same answer as one that resolves outside the folder.
  if (!real || !path_is_within(*real, bounds.real_root) || *real == bounds.real_root) {
    return invalid_path(text, "está fora da pasta de músicas configurada.");
  }
  if (bounds.real_serato && path_is_within(*real, *bounds.real_serato)) {
    return invalid_path(text, "fica dentro da pasta do Serato.");
  }
  return std::move(*real);
}

// A folder whose name holds "%%" would show in Serato split into other crates: the
// destination's folders must not have it (a file's own name may).
Status check_crate_separator(const std::filesystem::path& root, const std::filesystem::path& to,
                             bool is_folder_move) {
  std::vector<std::string> segments = relative_segments(to.lexically_relative(root));
  // The last segment of a file's destination is its own name. For "/m/House/x%%y.mp3" only "House"
  // is examined, while a folder moved to "/m/A%%B" keeps its single segment and is refused.
  if (!is_folder_move && !segments.empty()) segments.pop_back();
  std::string folder;
  for (const std::string& segment : segments) {
    // Built up level by level so the error ends at the offending folder: "House/A%%B/Sub" is
    // reported as "House/A%%B".
    folder += folder.empty() ? segment : "/" + segment;
    if (segment.find("%%") == std::string::npos) continue;
    return make_error("A pasta '" + folder +
                      "' não pode ter \"%%\" no nome: o Serato usa \"%%\" para separar as "
                      "sub-playlists, e ela apareceria partida em outras playlists. Escolha um "
                      "nome sem \"%%\".");
  }
  return {};
}

// `from` and `to` say what to locate, while the request supplies the text for the errors. The
// second pass gives a `from` that earlier moves have changed, yet the user still reads the path
// they sent.
Result<RealMove> locate_move(const MusicBounds& bounds, const std::filesystem::path& from,
                             const std::filesystem::path& to, const CrateFileOperation& request) {
  auto real_from = real_inside(bounds, from, request.from);
  if (!real_from) return std::move(real_from).take_error();
  auto real_to = real_inside(bounds, to, request.to);
  if (!real_to) return std::move(real_to).take_error();
  return RealMove{std::move(*real_from), std::move(*real_to)};
}

Result<std::vector<ResolvedOperation>> validate_operations(
    const MusicBounds& bounds, const std::vector<CrateFileOperation>& operations) {
  std::vector<ResolvedOperation> resolved;
  std::vector<std::filesystem::path> destinations;
  for (const CrateFileOperation& operation : operations) {
    auto from = resolve_in_music_folder(bounds.lexical_root, operation.from);
    if (!from) return std::move(from).take_error();
    auto to = resolve_in_music_folder(bounds.lexical_root, operation.to);
    if (!to) return std::move(to).take_error();
    // Looks at the disk before the batch, so `from` must name where the entry is now, not where an
    // earlier operation will put it. A destination that is already taken is not refused here,
    // because an earlier move may free it; move_entry decides that at its turn.
    if (!entry_exists(*from)) {
      return make_error("'" + operation.from +
                        "' não existe mais — recarregue a árvore antes de aplicar.");
    }
    if (auto located = locate_move(bounds, *from, *to, operation); !located) {
      return std::move(located).take_error();
    }
    if (auto named = check_crate_separator(bounds.lexical_root, *to, is_folder(*from)); !named) {
      return std::move(named).take_error();
    }
    for (const std::filesystem::path& seen : destinations) {
      if (seen == *to) {
        return make_error("Mais de uma mudança pendente aponta para o mesmo destino: '" +
                          operation.to + "'.");
      }
    }
    // Two operations with one destination could not both succeed, so the clash is found before the
    // first of them has moved.
    destinations.push_back(*to);
    std::filesystem::path source = *from;
    // Carries the source through the earlier moves in order. After "/m/a" to "/m/b", a request for
    // "/m/a/x.mp3" has "/m/b/x.mp3" as its source. The earlier `move.from` is compared, not the
    // earlier `from`, because by then the path has gone through the same moves as that one.
    for (const ResolvedOperation& earlier : resolved) {
      source = follow_move(source, earlier.move.from, earlier.move.to);
    }
    // The kind is read at `*from`, since the rebased source may not exist yet. `*to` is copied
    // here because the next statement moves it away.
    BatchMove move{std::move(source), *to, is_folder(*from)};
    resolved.push_back(
        ResolvedOperation{std::move(*from), std::move(*to), &operation, std::move(move)});
  }
  return resolved;
}

// The references of tracks inside a moved folder move with it.
void move_references_under(serato::CrateReferenceMap& references, const std::filesystem::path& from,
                           const std::filesystem::path& to) {
  for (auto& [crate_file_name, tracks] : references) {
    for (std::string& track : tracks) {
      const std::filesystem::path path = platform::path_from_utf8(track);
      // References in stored form are not absolute; follow_in_stored_references handles them.
      if (!platform::is_absolute_path(path)) continue;
      const std::filesystem::path normalized = normalize_path_lexically(path);
      // Only what lies below the folder is a track in it. A reference outside it is not assigned
      // to, so it keeps the spelling it was recorded with.
      if (normalized == from || !path_is_within(normalized, from)) continue;
      track = platform::path_to_utf8(follow_move(normalized, from, to));
    }
  }
}

void follow_in_references(serato::CrateReferenceMap& references, const MusicBounds& bounds,
                          const std::filesystem::path& from, const std::filesystem::path& to,
                          bool was_folder) {
  // Crates are named after folders, so moving a file changes track references and no crate name.
  if (!was_folder) {
    serato::replace_track_reference(references, platform::path_to_utf8(from),
                                    platform::path_to_utf8(to));
    return;
  }
  move_references_under(references, from, to);
  const auto old_segments = relative_segments(from.lexically_relative(bounds.lexical_root));
  const auto new_segments = relative_segments(to.lexically_relative(bounds.lexical_root));
  // Segments are taken from the music root down, as in crate names. An empty list would stand for
  // the root, which has no crate.
  if (!old_segments.empty() && !new_segments.empty()) {
    serato::rename_crate_references(references, old_segments, new_segments);
  }
}

// References recorded in their stored form (tracks on a drive) follow a move as whole paths do;
// `from` and `to` are the stored forms of the moved entry before and after.
void follow_in_stored_references(serato::CrateReferenceMap& references, const std::string& from,
                                 const std::string& to, bool was_folder) {
  // An absolute form is left to follow_in_references, and equal forms leave nothing to rewrite.
  if (from.empty() || from.starts_with('/') || from == to) return;
  // The slash keeps "Music/a" from matching tracks of a neighbour such as "Music/ab".
  const std::string prefix = from + "/";
  for (auto& [crate_file_name, tracks] : references) {
    for (std::string& track : tracks) {
      if (track == from) {
        track = to;
      } else if (was_folder && track.starts_with(prefix)) {
        // The rest keeps its leading slash: moving "Music/a" to "Music/b" turns "Music/a/x.mp3"
        // into "Music/b" plus "/x.mp3".
        track = to + track.substr(from.size());
      }
    }
  }
}

// Moves one entry by a rename that never replaces what is at the target.
Status move_entry(const RealMove& move, const std::filesystem::path& from,
                  const std::filesystem::path& to, std::uint64_t applied, std::uint64_t total) {
  // `move` holds the resolved paths that are acted on; `from` and `to` are only shown in messages.
  // Something can still appear at the target after this test, so the rename refuses to replace as
  // well and its error gets the same text.
  if (entry_exists(move.to)) {
    return make_error("Não foi possível aplicar todas as mudanças: já existe algo em '" +
                      text_of(to) + "'. " + counters(applied, total));
  }
  // The destination may lie in folders that do not exist yet, and the rename needs its parent in
  // place.
  if (auto parent = serato::create_folder_chain(move.to.parent_path()); !parent) return parent;
  if (auto moved = platform::rename_without_replacing(move.from, move.to); !moved) {
    if (moved.error().already_exists()) {
      return make_error("Não foi possível aplicar todas as mudanças: já existe algo em '" +
                        text_of(to) + "'. " + counters(applied, total));
    }
    return make_error(format_move_failure(from, to, moved.error().text(), applied, total));
  }
  return {};
}

Result<MusicBounds> music_bounds(const std::filesystem::path& music_folder,
                                 const std::filesystem::path& serato_folder) {
  MusicBounds bounds;
  bounds.lexical_root = normalize_path_lexically(music_folder);
  std::error_code error;
  bounds.real_root = std::filesystem::canonical(music_folder, error);
  if (error) return make_error("Não foi possível acessar a pasta de músicas configurada.");
  const std::filesystem::path absolute_serato = std::filesystem::absolute(serato_folder, error);
  if (!error && !serato_folder.empty()) {
    if (auto real = real_entry_location(normalize_path_lexically(absolute_serato))) {
      bounds.real_serato = std::move(*real);
    }
  }
  return bounds;
}

}  // namespace

std::string format_move_failure(const std::filesystem::path& from, const std::filesystem::path& to,
                                const std::string& os_error, std::uint64_t applied,
                                std::uint64_t total) {
  return "Falha ao mover '" + text_of(from) + "' para '" + text_of(to) + "': " + os_error + ". " +
         counters(applied, total);
}

Status apply_pending_changes(const std::string& music_folder,
                             const std::filesystem::path& serato_folder,
                             const std::vector<CrateFileOperation>& operations,
                             const std::vector<CrateReferenceAddition>& additions) {
  const std::filesystem::path music_path = platform::path_from_utf8(music_folder);
  if (!is_folder(music_path)) {
    return make_error("Não foi possível acessar a pasta de músicas configurada.");
  }
  auto bounds = music_bounds(music_path, serato_folder);
  if (!bounds) return std::move(bounds).take_error();
  auto resolved = validate_operations(*bounds, operations);
  if (!resolved) return std::move(resolved).take_error();
  std::vector<BatchMove> moves;
  for (const ResolvedOperation& operation : *resolved) moves.push_back(operation.move);
  const serato::TrackPaths track_paths = serato::TrackPaths::for_serato_folder(serato_folder);
  // Must run before the first rename: each added track is looked for where it is now and only then
  // given its later path.
  auto rebased_additions =
      rebase_reference_additions(bounds->lexical_root, moves, additions, track_paths);
  if (!rebased_additions) return std::move(rebased_additions).take_error();
  // Loaded ahead of the moves so that an unreadable record stops the batch while the disk is still
  // as it was.
  auto references = serato::load_crate_references(serato_folder);
  if (!references) return std::move(references).take_error();

  const std::uint64_t total = operations.size();
  std::uint64_t applied = 0;
  bool references_changed = false;
  for (const ResolvedOperation& operation : *resolved) {
    const std::filesystem::path& from = operation.move.from;
    // Checked again: an earlier move may have put a link where this one leads.
    auto move = locate_move(*bounds, from, operation.to, *operation.request);
    if (!move) return make_error(move.error() + " " + counters(applied, total));
    // Asked before the rename, after which nothing is left at the source to ask about.
    const bool was_folder = is_folder(move->from);
    const std::string stored_from = track_paths.stored_form(platform::path_to_utf8(from));
    if (auto moved = move_entry(*move, from, operation.to, applied, total); !moved) return moved;
    ++applied;
    // Each move edits the map left by the one before. A reference carried from "/m/a" to "/m/b" is
    // therefore found by a later move whose rebased source lies in "/m/b".
    follow_in_references(references->references, *bounds, from, operation.to, was_folder);
    follow_in_stored_references(references->references, stored_from,
                                track_paths.stored_form(platform::path_to_utf8(operation.to)),
                                was_folder);
    references_changed = true;
  }
  // These already hold their final paths, so they must stay out of the loop. With "/m/b" to "/m/c"
  // followed by "/m/a" to "/m/b", a track of "/m/a" is rebased into "/m/b"; recorded earlier, it
  // would be carried on to "/m/c" by the first move.
  for (const CrateReferenceAddition& addition : *rebased_additions) {
    serato::add_crate_reference(references->references, addition.crate_file_name,
                                track_paths.recorded_form(addition.track_path));
    references_changed = true;
  }
  // With no operations and no additions the record is not written at all.
  if (references_changed) return serato::save_crate_references(serato_folder, *references);
  return {};
}

}  // namespace tavix::sync
