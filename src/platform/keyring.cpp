/*
 * Reads, writes and deletes one keyring entry through libsecret's blocking calls. The three
 * operations share one pattern: the schema from entry_schema and the same two attributes select
 * the entry, then throw_if turns a reported GError into KeyringUnavailable.
 */
#include "platform/keyring.h"

#include <libsecret/secret.h>

namespace velmora {
namespace {

const SecretSchema* entry_schema() {
    static SecretSchema* const schema = secret_schema_new(
        "com.velmora.Token", SECRET_SCHEMA_DONT_MATCH_NAME, "service",
        SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

void throw_if(GError* error) {
    // The exception copies the message, so the caller's g_autoptr can free the error while the
    // stack unwinds.
    if (error) throw KeyringUnavailable(error->message);
}

}  // namespace

KeyringEntry::KeyringEntry(std::string service, std::string account, std::string label)
    : service_(std::move(service)), account_(std::move(account)), label_(std::move(label)) {}

void KeyringEntry::store(const std::string& secret) const {
    g_autoptr(GError) error = nullptr;
    secret_password_store_sync(entry_schema(), SECRET_COLLECTION_DEFAULT, label_.c_str(),
                               secret.c_str(), nullptr, &error, "service", service_.c_str(),
                               "account", account_.c_str(), nullptr);
    throw_if(error);
}

std::optional<std::string> KeyringEntry::lookup() const {
    g_autoptr(GError) error = nullptr;
    gchar* found =
        secret_password_lookup_sync(entry_schema(), nullptr, &error, "service", service_.c_str(),
                                    "account", account_.c_str(), nullptr);
    throw_if(error);
    // Null without an error means that no entry matches, which is why the error is checked first.
    if (!found) return std::nullopt;
    std::string secret = found;
    secret_password_free(found);  // wipes the copy libsecret made
    return secret;
}

void KeyringEntry::clear() const {
    g_autoptr(GError) error = nullptr;
    // The returned flag is ignored: it is also false when nothing matched, and clearing an absent
    // entry is no failure.
    secret_password_clear_sync(entry_schema(), nullptr, &error, "service", service_.c_str(),
                               "account", account_.c_str(), nullptr);
    throw_if(error);
}

}  // namespace velmora
