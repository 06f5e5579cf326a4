/*
 * Keeps the token in the keyring until a call to it fails, then in memory. The switch is one way:
 * in_memory_ is never set back, so later calls skip the keyring. The public methods hold mutex_
 * throughout, keyring call included, and fall_back_to_memory relies on its caller holding it.
 */
#include "platform/secret_token.h"

#include <iostream>

namespace velmora {
namespace {

constexpr const char* kEntry = "tcm_token";

}  // namespace

SecretToken::SecretToken(std::string service) : entry_(std::move(service), kEntry, kEntry) {}

void SecretToken::fall_back_to_memory(const char* failure) {
    in_memory_ = true;
    std::cerr << "No Secret Service available (" << failure
              << "); the sign-in token is kept for this session only\n";
}

void SecretToken::store(const std::string& token) {
    std::lock_guard guard(mutex_);
    if (!in_memory_) {
        try {
            entry_.store(token);
            return;
        } catch (const KeyringUnavailable& failure) {
            fall_back_to_memory(failure.what());
        }
    }
    // Reached both after an earlier switch and straight after a failed store, so the token of the
    // failing call is kept too.
    memory_ = token;
}

std::optional<std::string> SecretToken::lookup() {
    std::lock_guard guard(mutex_);
    if (!in_memory_) {
        try {
            return entry_.lookup();
        } catch (const KeyringUnavailable& failure) {
            fall_back_to_memory(failure.what());
        }
    }
    return memory_;
}

void SecretToken::clear() {
    std::lock_guard guard(mutex_);
    if (!in_memory_) {
        try {
            entry_.clear();
            return;
        } catch (const KeyringUnavailable& failure) {
            fall_back_to_memory(failure.what());
        }
    }
    memory_.reset();
}

}  // namespace velmora
