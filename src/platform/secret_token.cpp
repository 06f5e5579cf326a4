#include "platform/secret_token.h"

#include <libsecret/secret.h>

#include <iostream>

namespace velmora {
namespace {

constexpr const char* kEntry = "tcm_token";

const SecretSchema* token_schema() {
    // Matched by attributes only, so the entry is found whichever tool wrote it.
    static SecretSchema* const schema = secret_schema_new(
        "com.velmora.Token", SECRET_SCHEMA_DONT_MATCH_NAME, "service",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

}  // namespace

SecretToken::SecretToken(std::string service) : service_(std::move(service)) {}

void SecretToken::fall_back_to_memory(const char* failure) {
    in_memory_ = true;
    std::cerr << "No Secret Service available (" << failure
              << "); the sign-in token is kept for this session only\n";
}

void SecretToken::store(const std::string& token) {
    std::lock_guard guard(mutex_);
    if (!in_memory_) {
        g_autoptr(GError) error = nullptr;
        secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, kEntry, token.c_str(),
                                   nullptr, &error, "service", service_.c_str(), "account", kEntry,
                                   nullptr);
        if (!error) return;
        fall_back_to_memory(error->message);
    }
    memory_ = token;
}

std::optional<std::string> SecretToken::lookup() {
    std::lock_guard guard(mutex_);
    if (!in_memory_) {
        g_autoptr(GError) error = nullptr;
        gchar* found = secret_password_lookup_sync(token_schema(), nullptr, &error, "service",
                                                   service_.c_str(), "account", kEntry, nullptr);
        if (!error) {
            if (!found) return std::nullopt;
            std::string token = found;
            secret_password_free(found);
            return token;
        }
        fall_back_to_memory(error->message);
    }
    return memory_;
}

void SecretToken::clear() {
    std::lock_guard guard(mutex_);
    if (!in_memory_) {
        g_autoptr(GError) error = nullptr;
        secret_password_clear_sync(token_schema(), nullptr, &error, "service", service_.c_str(),
                                   "account", kEntry, nullptr);
        if (!error) return;
        fall_back_to_memory(error->message);
    }
    memory_.reset();
}

}  // namespace velmora
