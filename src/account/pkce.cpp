/*
 * Supplies the random and hashing parts of PKCE on top of OpenSSL. A verifier is random bytes in
 * unpadded base64url, and its challenge is the SHA-256 of that text, encoded the same way. The
 * random source also serves other callers, and its failure is returned as an error, whereas a
 * failed digest ends the program.
 */
#include "account/pkce.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace tavix::account {

namespace {

// Ties the context to its scope, so it is freed on each return from the hashing.
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

std::string openssl_error_text() {
  char buffer[256];
  ERR_error_string_n(ERR_get_error(), buffer, sizeof buffer);
  return buffer;
}

}  // namespace

std::string base64url_unpadded(std::span<const unsigned char> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The exact length without padding, rounded up: 32 bytes give (128 + 2) / 3 = 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned value = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    out += kAlphabet[(value >> 6) & 63];
    out += kAlphabet[value & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left over gives two characters and two bytes give three, with zero bits filling the
  // last. For 32 bytes, ten full groups make 40 characters and the last two bytes make 3.
  if (rest > 0) {
    const unsigned value = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += kAlphabet[(value >> 18) & 63];
    out += kAlphabet[(value >> 12) & 63];
    if (rest == 2) out += kAlphabet[(value >> 6) & 63];
  }
  return out;
}

Status fill_secure_random(std::span<unsigned char> bytes) {
  // RAND_bytes reports success only as 1; failure can be 0 or negative, so a plain truth test
  // would not do.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return make_error(openssl_error_text());
  }
  return {};
}

Result<std::string> generate_code_verifier() {
  std::array<unsigned char, 32> bytes{};
  if (Status filled = fill_secure_random(bytes); !filled) return std::move(filled).take_error();
  return base64url_unpadded(bytes);
}

// Hashes the verifier's characters, not the bytes they encode, as PKCE's S256 method demands.
std::string pkce_code_challenge(std::string_view verifier) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  DigestContext context(EVP_MD_CTX_new());
  // SHA-256 over memory fails only when memory runs out, which the program does not survive.
  const bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(context.get(), verifier.data(), verifier.size()) == 1 &&
                  EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1;
  if (!ok) std::abort();
  // The buffer has room for OpenSSL's largest digest, so only the 32 bytes actually written are
  // encoded.
  return base64url_unpadded(std::span(digest.data(), length));
}

}  // namespace tavix::account
