/*
 * Stores, reads and deletes secrets in the Secret Service through libsecret's synchronous password
 * calls. Each item is keyed by a "service" and "account" attribute pair under one fixed schema,
 * and any GError becomes a failed result carrying its message.
 */
#include "platform/gtk/secret_keychain.h"

#include "platform/gtk/gerror_text.h"

#include <libsecret/secret.h>

namespace ruvo::platform::gtk {

namespace {

// Builds the schema once on first use and hands out the same static object. The entry with a null
// name ends the attribute list for libsecret.
const SecretSchema* schema() {
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "app.ruvo.screenruvo.GenericPassword";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

}  // namespace

// A lookup that finds no item returns no error and a null secret, so the result is success with an
// empty optional. The secret is copied into a std::string before libsecret frees its buffer.
Result<std::optional<std::string>> SecretKeychain::read(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                account.c_str(), nullptr);
    if (error != nullptr) return fail(take_message(error));
    if (secret == nullptr) return std::optional<std::string>{};
    std::string value = secret;
    secret_password_free(secret);
    return std::optional<std::string>(std::move(value));
}

Status SecretKeychain::write(const std::string& service, const std::string& account, const std::string& secret) {
    GError* error = nullptr;
    // The label is only what a keyring browser shows, for example "mail (bob)". The item is found
    // by its attributes, not its label.
    const std::string label = service + " (" + account + ")";
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
                               "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr) return fail(take_message(error));
    return {};
}

Status SecretKeychain::remove(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    // false without an error means there was no such item: that is success.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                               nullptr);
    if (error != nullptr) return fail(take_message(error));
    return {};
}

}  // namespace ruvo::platform::gtk
