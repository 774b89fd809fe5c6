#pragma once

#include <string_view>

#include "lib/result.h"

namespace tavix::platform {

// Opens `url` with the user's default handler: the program named by $BROWSER when it is set
// (one program, not a command line), else xdg-open. The URL is passed as one argument, never
// through a shell. Returns once the handler has taken the URL: xdg-open is waited for (it hands
// over and exits), a $BROWSER program is reaped in the background. The error is the system's
// text, or says how xdg-open ended.
Status open_url_in_default_handler(std::string_view url);

}  // namespace tavix::platform
