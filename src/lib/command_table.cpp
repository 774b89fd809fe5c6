/*
 * Answers from a fixed compile-time table whether a page command runs as kInline or kTask.
 * command_runs scans the entries in order and returns the first exact match, so a repeated name
 * would be shadowed by its earlier entry.
 */
#include "lib/command_table.h"

#include <array>
#include <utility>

namespace tavix {

namespace {

using Entry = std::pair<std::string_view, CommandRuns>;
constexpr auto kInline = CommandRuns::kInline;
constexpr auto kTask = CommandRuns::kTask;

// The size must match the number of entries. An extra entry fails to compile, while a missing one
// leaves a value-initialized entry whose empty name would make command_runs("") answer kInline.
constexpr std::array<Entry, 25> kCommands = {{
    {"get_config", kInline},
    {"save_config", kInline},
    {"get_credentials_status", kInline},
    {"pick_music_folder", kTask},
    {"pick_serato_folder", kTask},
    {"pick_duplicates_folder", kTask},
    {"pick_download_folder", kTask},
    {"pick_shared_folder", kTask},
    {"bootstrap_app", kTask},
    {"account_login", kTask},
    {"account_logout", kTask},
    {"accept_terms", kTask},
    {"update_profile", kTask},
    {"preview_sync", kInline},
    {"run_sync", kInline},
    {"apply_crate_changes", kInline},
    {"scan_duplicates", kInline},
    {"delete_duplicate_tracks", kInline},
    {"connect_soulseek", kTask},
    {"disconnect_soulseek", kTask},
    {"test_soulseek_connection", kTask},
    {"spotify_load_url", kTask},
    {"download_spotify_tracks", kTask},
    {"check_youtube_quality", kTask},
    {"download_from_youtube", kTask},
}};

}  // namespace

std::optional<CommandRuns> command_runs(std::string_view name) {
  for (const auto& [command, runs] : kCommands) {
    if (command == name) return runs;
  }
  return std::nullopt;
}

}  // namespace tavix
