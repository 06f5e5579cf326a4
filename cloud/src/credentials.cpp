/*
 * Hashes and checks passwords, and makes random bearer tokens and their digests, all through
 * libsodium, which each public function first makes sure is initialised.
 */
#include "credentials.h"

#include <array>
#include <stdexcept>

#include <sodium.h>

namespace velmora::cloud {
namespace {

void ensure_sodium() {
    // The static runs sodium_init once even when several threads arrive together. It returns 1
    // when the library was already initialised, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

template <size_t N>
std::string to_hex(const std::array<unsigned char, N>& bytes) {
    // One extra char holds the terminator sodium_bin2hex writes: 32 bytes need 65 chars and give
    // 64 digits.
    std::array<char, N * 2 + 1> text{};
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    return std::string(text.data(), N * 2);
}

}  // namespace

std::string hash_password(const std::string& password) {
    ensure_sodium();
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    // Conversion stops at the first NUL, which drops the buffer's zero padding.
    return out.data();
}

bool verify_password(const std::string& hash, const std::string& password) {
    ensure_sodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string new_token() {
    ensure_sodium();
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return to_hex(bytes);
}

std::string token_digest(const std::string& token) {
    ensure_sodium();
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash(digest.data(), digest.size(),
                       reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                       0);
    return to_hex(digest);
}

}  // namespace velmora::cloud
