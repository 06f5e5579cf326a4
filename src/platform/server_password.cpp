/*
 * Keeps clinic server passwords in the keyring, told apart by a server attribute beside the
 * service and account. Failures are treated by what they cost: store and clear throw, since the
 * caller would otherwise believe the password kept or gone, while lookup reports the reason on
 * standard error and lets the connection go on without one.
 */
#include "platform/server_password.h"

#include <libsecret/secret.h>

#include <iostream>
#include <stdexcept>

namespace velmora {
namespace {

constexpr const char* kAccount = "clinic_server";

const SecretSchema* password_schema() {
    static SecretSchema* const schema =
        secret_schema_new("com.velmora.ClinicServer", SECRET_SCHEMA_DONT_MATCH_NAME, "service",
                          SECRET_SCHEMA_ATTRIBUTE_STRING, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                          "server", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

}  // namespace

ServerPassword::ServerPassword(std::string service) : service_(std::move(service)) {}

void ServerPassword::store(const std::string& server, const std::string& password) {
    g_autoptr(GError) error = nullptr;
    // The label is only what keyring tools display; lookup and clear select by the attributes.
    const std::string label = "Velmora clinic server " + server;
    secret_password_store_sync(password_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                               password.c_str(), nullptr, &error, "service", service_.c_str(),
                               "account", kAccount, "server", server.c_str(), nullptr);
    if (error)
        throw std::runtime_error(
            std::string("The password cannot be kept: the desktop's Secret Service (keyring) "
                        "did not take it (") +
            error->message + ")");
}

std::optional<std::string> ServerPassword::lookup(const std::string& server) {
    g_autoptr(GError) error = nullptr;
    gchar* found =
        secret_password_lookup_sync(password_schema(), nullptr, &error, "service", service_.c_str(),
                                    "account", kAccount, "server", server.c_str(), nullptr);
    if (error) {
        std::cerr << "No Secret Service available (" << error->message
                  << "); connecting to the clinic server without a kept password\n";
        // The caller gets the same empty result as for a password that was never kept; only the
        // line on standard error tells the two apart.
        return std::nullopt;
    }
    if (!found) return std::nullopt;
    std::string password = found;
    // The password was copied into the string above, so libsecret's buffer can be wiped and freed
    // here.
    secret_password_free(found);
    return password;
}

void ServerPassword::clear() {
    g_autoptr(GError) error = nullptr;
    // The server attribute is left out on purpose: a search by service and account alone matches
    // the entries of all servers, where lookup names all three.
    secret_password_clear_sync(password_schema(), nullptr, &error, "service", service_.c_str(),
                               "account", kAccount, nullptr);
    if (error)
        throw std::runtime_error(
            std::string("The kept password cannot be removed from the Secret Service (") +
            error->message + ")");
}

}  // namespace velmora
