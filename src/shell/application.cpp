#include "shell/application.h"

#include "account/account_state.h"
#include "commands/register_commands.h"
#include "download/slskd/slskd_state.h"
#include "library/preview_files.h"
#include "media/part_file.h"
#include "media/work_folder.h"

namespace tavix::shell {

Application::Application(EventSink& events, std::shared_ptr<FolderDialog> folder_dialog)
    : app_(runtime_, events), dispatcher_(app_) {
  app_.manage(slskd::new_slskd_state());
  app_.manage(account::new_account_state());
  app_.manage(std::move(folder_dialog));
  app_.manage(std::make_shared<library::PreviewFiles>());
  commands::register_commands(dispatcher_);
  // What a killed run of ours left in the temporary folder and in every destination.
  media::remove_work_folders_of_ended_processes();
  media::remove_stale_part_files();
}

Application::~Application() {
  // Tasks may still refer to the handle: stop them before anything else goes away.
  runtime_.shutdown();
}

}  // namespace tavix::shell
