#pragma once
// Generic-password items in the Secret Service (GNOME Keyring, KWallet) through
// libsecret, by the attributes "service" and "account". Callable from any thread.
#include "platform/platform.h"

namespace ruvo::platform::gtk {

class SecretKeychain final : public Keychain {
public:
    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override;
    Status write(const std::string& service, const std::string& account, const std::string& secret) override;
    Status remove(const std::string& service, const std::string& account) override;
};

}  // namespace ruvo::platform::gtk
