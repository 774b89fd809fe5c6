#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavix::account {

// Base64url (RFC 4648 "A"-"Z", "a"-"z", "0"-"9", "-", "_") without padding.
std::string base64url_unpadded(std::span<const unsigned char> bytes);

// Fills `bytes` from the secure random generator.
Status fill_secure_random(std::span<unsigned char> bytes);

// A PKCE code verifier: 32 bytes from the secure random generator, base64url (43 characters).
Result<std::string> generate_code_verifier();

// The S256 challenge of a verifier: the base64url SHA-256 of its characters (43 characters).
std::string pkce_code_challenge(std::string_view verifier);

}  // namespace tavix::account
