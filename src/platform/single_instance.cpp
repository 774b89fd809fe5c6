#include "platform/single_instance.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tavix::platform {

std::string instance_name(std::string_view data_folder) {
  // FNV-1a: stable across builds and runs, unlike std::hash, so two versions agree.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : data_folder) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("com.quorrel.tavix-") + hex;
}

}  // namespace tavix::platform
