#pragma once

#include <string>

namespace velmora::cloud {

// A salted Argon2id hash in libsodium's self-describing text form.
std::string hash_password(const std::string& password);
bool verify_password(const std::string& hash, const std::string& password);

// A fresh bearer token: 256 random bits as hex text.
std::string new_token();
// The form a token is kept in: an unkeyed BLAKE2b digest, so a copy of the database does not
// hand out working tokens.
std::string token_digest(const std::string& token);

}  // namespace velmora::cloud
