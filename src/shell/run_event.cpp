#include "shell/run_event.h"

#include "download/slskd/slskd_state.h"
#include "media/work_folder.h"
#include "shell/application.h"

namespace tavix::shell {

void on_run_event(Application& application, const RunEvent& event) {
  const bool is_exit = event.kind == RunEvent::Kind::kExit;
  const bool is_close = event.kind == RunEvent::Kind::kWindow &&
                        event.window_event == RunEvent::WindowEvent::kCloseRequested;
  if (!is_exit && !is_close) return;
  application.dispatcher().wait_for_inline_command();
  auto slskd_state = application.app().state<slskd::SlskdState>();
  application.runtime().block_on(slskd::stop_slskd_process(application.runtime(), *slskd_state));
  // Downloads still running end with the process; their yt-dlp runs die with it.
  media::remove_own_work_folders();
}

}  // namespace tavix::shell
