/*
 * Fills a caller's buffer from OpenSSL's generator and turns a failure into an error that carries
 * OpenSSL's own text.
 */
#include "account/random_bytes.h"

#include <openssl/err.h>
#include <openssl/rand.h>

namespace tavix::account {

Status fill_random_bytes(std::span<unsigned char> bytes) {
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1) return {};
  char text[256];
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return make_error(text);
}

}  // namespace tavix::account
