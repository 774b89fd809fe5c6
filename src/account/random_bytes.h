#pragma once

#include <span>

#include "base/result.h"

namespace tavix::account {

// Fills `bytes` from OpenSSL's generator, seeded by the system's own on every platform.
Status fill_random_bytes(std::span<unsigned char> bytes);

}  // namespace tavix::account
