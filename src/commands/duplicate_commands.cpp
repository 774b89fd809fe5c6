/*
 * Runs the duplicate scan and the deletion of chosen tracks for the page. A successful scan also
 * decides which files the preview may play, so scanning changes shared state as well as producing
 * a reply.
 */
#include "commands/duplicate_commands.h"

#include "lib/app.h"
#include "library/duplicate_deletion.h"
#include "library/duplicate_json.h"
#include "library/duplicate_scan.h"
#include "library/preview_files.h"

namespace tavix::commands {

namespace {

Result<std::string> folder_path_arg(const CommandContext& context) {
  return context.text_arg("folderPath");
}

Result<std::vector<std::string>> paths_arg(const CommandContext& context) {
  return context.text_list_arg("paths");
}

}  // namespace

CommandReply scan_duplicates(App& app, std::string folder_path) {
  // Capturing `app` by reference works because the scan finishes before this function returns.
  const library::ScanProgressSink progress = [&app](const library::DuplicatesScanProgress& p) {
    app.emit("duplicates-scan-progress", library::to_json(p));
  };
  auto result = library::scan_duplicates(folder_path, progress);
  if (!result) return std::move(result).take_error();
  // Reached only after a successful scan, so a failed one does not touch the list of allowed
  // files.
  app.state<library::PreviewFiles>()->allow_only(*result);
  return library::to_json(*result);
}

CommandReply delete_duplicate_tracks(App&, std::vector<std::string> paths) {
  // There is no error branch: each path's outcome is inside the results.
  return library::to_json(library::delete_tracks_to_trash(paths));
}

void register_duplicate_commands(Dispatcher& dispatcher) {
  dispatcher.register_inline<std::string>("scan_duplicates", folder_path_arg, scan_duplicates);
  dispatcher.register_inline<std::vector<std::string>>("delete_duplicate_tracks", paths_arg,
                                                       delete_duplicate_tracks);
}

}  // namespace tavix::commands
