#pragma once

#include <cstddef>
#include <string>

namespace tavix::shell {

// `bytes` random bytes from the system's source, as lower-case hex: for the tokens that tell
// the page, its replies and the loopback client apart from anyone guessing.
std::string random_hex(std::size_t bytes);

}  // namespace tavix::shell
