#pragma once
// A keychain over FakeKeychain that also records every read and can fail the
// write of one named account, so a test sees which items were touched.
#include <set>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace ruvo::test {

class RecordingKeychain : public platform::Keychain {
public:
    platform::FakeKeychain items;
    std::vector<std::string> reads;           // accounts, in order
    std::set<std::string> failing_writes;     // accounts whose write fails
    std::set<std::string> failing_reads;      // accounts whose read fails

    Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
        reads.push_back(account);
        if (failing_reads.count(account)) return fail("read refused for " + account);
        return items.read(service, account);
    }
    Status write(const std::string& service, const std::string& account, const std::string& secret) override {
        if (failing_writes.count(account)) return fail("write refused for " + account);
        return items.write(service, account, secret);
    }
    Status remove(const std::string& service, const std::string& account) override {
        return items.remove(service, account);
    }

    // account -> stored text, for the session service only
    std::map<std::string, std::string> stored() const {
        std::map<std::string, std::string> out;
        for (const auto& [key, value] : items.items())
            if (key.first == "app.ruvo.screenruvo") out[key.second] = value;
        return out;
    }
};

}  // namespace ruvo::test
