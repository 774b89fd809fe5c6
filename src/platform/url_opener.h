#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::platform {

// Opens `url` with the user's default handler: the program named by $BROWSER when it is set
// (one program, not a command line), else xdg-open. The URL is passed as one argument, never
// through a shell. Returns once the handler has taken the URL: xdg-open is waited for (it hands
// over and exits), a $BROWSER program is reaped in the background. The error is the system's
// text, or says how xdg-open ended and what to do about it.
Status open_url_in_default_handler(std::string_view url);

// The text for xdg-open ending with `exit_code`, with the user's way out: as root (`as_root`)
// the browsers refuse to start, otherwise no browser was found or it failed.
std::string xdg_open_failure_text(int exit_code, bool as_root);

}  // namespace tavix::platform
