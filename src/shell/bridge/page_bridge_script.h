#pragma once

#include <string>
#include <string_view>

namespace tavix::shell {

// The bridge script for the window: messages carry `invoke_key`, which only this run knows.
std::string window_bridge_script(std::string_view invoke_key);

// The bridge script for the loopback server: HTTP for commands, server-sent events for events.
std::string loopback_bridge_script();

}  // namespace tavix::shell
