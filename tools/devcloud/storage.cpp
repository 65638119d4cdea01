/*
 * Storage keeps token hashes, capture records and watermarks in maps behind one mutex and mirrors
 * them to state.json. Every public method takes the lock. Each method that changes tokens,
 * captures or watermarks ends with save_locked, which rewrites the whole file; authorization codes
 * never reach disk. The constructor loads the file once, before any other call, and falls back to
 * empty tables when the file is unreadable. Tokens and codes are looked up by the SHA-256 hex of
 * their value, so plain values exist only in what is returned to callers.
 */
#include "storage.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>

#include "encoding.h"

namespace devcloud {

using nlohmann::json;

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

json optional_text(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// A missing key or a null gives none. A non-string value throws, and load catches that and
// discards the whole file.
std::optional<std::string> read_optional_text(const json& j, const char* key) {
    if (!j.contains(key) || j.at(key).is_null()) return std::nullopt;
    return j.at(key).get<std::string>();
}

json target_json(const UploadTarget& t) { return {{"fields", t.fields}, {"uploaded", t.uploaded}, {"size", t.size}}; }

UploadTarget read_target(const json& j) {
    UploadTarget t;
    t.fields = j.at("fields").get<std::map<std::string, std::string>>();
    t.uploaded = j.at("uploaded").get<bool>();
    t.size = j.at("size").get<std::uint64_t>();
    return t;
}

}  // namespace

// The captures directory is created before loading, so capture_dir paths have a parent even on
// first start.
Storage::Storage(std::filesystem::path data_dir, std::uint64_t access_lifetime_s)
    : data_dir_(std::move(data_dir)), access_lifetime_s_(access_lifetime_s) {
    std::filesystem::create_directories(data_dir_ / "captures");
    load();
}

std::filesystem::path Storage::capture_dir(const std::string& id) const { return data_dir_ / "captures" / id; }

IssuedTokens Storage::issue_tokens(const std::string& email, const std::string& client_id) {
    // Tokens are generated before the lock is taken, which keeps that work out of the critical
    // section.
    IssuedTokens out{random_token(), random_token(), access_lifetime_s_};
    std::lock_guard lock(mutex_);
    // The access token expires after the configured lifetime: with a lifetime of 3600 at time
    // 1000, expires_at is 4600. The refresh token gets 0, which never counts as expired because
    // refresh lookups ignore expires_at.
    access_tokens_[sha256_hex(out.access_token)] =
        TokenRecord{email, client_id, unix_now() + static_cast<std::int64_t>(access_lifetime_s_)};
    refresh_tokens_[sha256_hex(out.refresh_token)] = TokenRecord{email, client_id, 0};
    save_locked();
    return out;
}

std::optional<std::string> Storage::account_of_access_token(const std::string& token) {
    std::lock_guard lock(mutex_);
    auto it = access_tokens_.find(sha256_hex(token));
    if (it == access_tokens_.end()) return std::nullopt;
    // A token is refused from its expiry second onward, because of the <= comparison. Expired
    // entries are erased lazily on lookup and the removal is saved.
    if (it->second.expires_at <= unix_now()) {
        access_tokens_.erase(it);
        save_locked();
        return std::nullopt;
    }
    return it->second.email;
}

std::optional<std::string> Storage::take_refresh_token(const std::string& token, const std::string& client_id) {
    std::lock_guard lock(mutex_);
    auto it = refresh_tokens_.find(sha256_hex(token));
    // When the client does not match, the token is left in place. Otherwise it is erased, so each
    // refresh token answers once.
    if (it == refresh_tokens_.end() || it->second.client_id != client_id) return std::nullopt;
    std::string email = it->second.email;
    refresh_tokens_.erase(it);
    save_locked();
    return email;
}

void Storage::revoke(const std::string& token, const std::string& client_id) {
    std::lock_guard lock(mutex_);
    const std::string key = sha256_hex(token);
    // The same hash is tried in both tables, and an entry is removed only for its own client. An
    // unknown token is ignored, and the state is saved either way.
    for (auto* table : {&refresh_tokens_, &access_tokens_}) {
        auto it = table->find(key);
        if (it != table->end() && it->second.client_id == client_id) table->erase(it);
    }
    save_locked();
}

void Storage::expire_access_tokens(const std::string& email) {
    std::lock_guard lock(mutex_);
    // Only access tokens go, so the account's clients must refresh to get new ones.
    std::erase_if(access_tokens_, [&](const auto& entry) { return entry.second.email == email; });
    save_locked();
}

std::string Storage::put_code(AuthCode code) {
    std::string value = random_token();
    std::lock_guard lock(mutex_);
    // No save here, so outstanding codes are lost on restart.
    codes_[sha256_hex(value)] = std::move(code);
    return value;
}

std::optional<AuthCode> Storage::take_code(const std::string& code) {
    std::lock_guard lock(mutex_);
    auto it = codes_.find(sha256_hex(code));
    if (it == codes_.end()) return std::nullopt;
    AuthCode out = std::move(it->second);
    // The code is erased before its expiry is checked, so an expired code is used up too and a
    // second attempt also fails.
    codes_.erase(it);
    if (out.expires_at <= unix_now()) return std::nullopt;
    return out;
}

void Storage::add_capture(CaptureRecord record) {
    std::lock_guard lock(mutex_);
    // The id is copied before the record is moved into the map. An existing record with the same
    // id is replaced.
    std::string id = record.id;
    captures_[id] = std::move(record);
    save_locked();
}

std::optional<CaptureRecord> Storage::capture(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = captures_.find(id);
    if (it == captures_.end()) return std::nullopt;
    return it->second;
}

// change runs while mutex_ is held. Because std::mutex is not recursive, it must not call back
// into Storage.
bool Storage::update_capture(const std::string& id, const std::function<void(CaptureRecord&)>& change) {
    std::lock_guard lock(mutex_);
    auto it = captures_.find(id);
    if (it == captures_.end()) return false;
    change(it->second);
    save_locked();
    return true;
}

bool Storage::remove_capture(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (captures_.erase(id) == 0) return false;
    std::error_code ignored;
    // Directory removal errors are swallowed, so the record is gone even if some files remain.
    std::filesystem::remove_all(capture_dir(id), ignored);
    save_locked();
    return true;
}

std::vector<CaptureRecord> Storage::captures() {
    std::lock_guard lock(mutex_);
    std::vector<CaptureRecord> out;
    // Returns a snapshot copy, ordered by id because captures_ is a std::map.
    for (const auto& [id, record] : captures_) out.push_back(record);
    return out;
}

Watermark Storage::watermark(const std::string& email) {
    std::lock_guard lock(mutex_);
    auto it = watermarks_.find(email);
    // An account with no stored watermark gets an empty text with no logo and no stamp.
    return it == watermarks_.end() ? Watermark{} : it->second;
}

void Storage::set_watermark(const std::string& email, Watermark watermark) {
    std::lock_guard lock(mutex_);
    watermarks_[email] = std::move(watermark);
    save_locked();
}

// Must be called with mutex_ held. A capture's id is not written as a field, because it is the
// object's key, and load restores it from there.
void Storage::save_locked() {
    json tokens = json::object();
    auto dump_tokens = [](const std::map<std::string, TokenRecord>& table) {
        json out = json::object();
        for (const auto& [hash, t] : table)
            out[hash] = {{"email", t.email}, {"client_id", t.client_id}, {"expires_at", t.expires_at}};
        return out;
    };
    json captures = json::object();
    for (const auto& [id, c] : captures_) {
        captures[id] = {{"owner", c.owner},
                        {"video", c.video},
                        {"declared_bytes", c.declared_bytes},
                        {"taken_at", c.taken_at},
                        {"width", c.width},
                        {"height", c.height},
                        {"duration_ms", c.duration_ms},
                        {"file", target_json(c.file)},
                        {"poster", c.poster ? target_json(*c.poster) : json(nullptr)},
                        {"finished", c.finished}};
    }
    json watermarks = json::object();
    for (const auto& [email, w] : watermarks_)
        watermarks[email] = {{"text", w.text}, {"logo", optional_text(w.logo)}, {"stamp", optional_text(w.stamp)}};
    json state = {{"access_tokens", dump_tokens(access_tokens_)},
                  {"refresh_tokens", dump_tokens(refresh_tokens_)},
                  {"captures", captures},
                  {"watermarks", watermarks}};

    const auto path = data_dir_ / "state.json";
    const auto temp = data_dir_ / "state.json.tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << state.dump(1);
        if (!out) {
            std::cerr << "devcloud: could not write " << temp << "\n";
            // On a write or rename failure the error is only logged. The in-memory change stays
            // and the old file is kept.
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) std::cerr << "devcloud: could not replace " << path << ": " << ec.message() << "\n";
}

void Storage::load() {
    const auto path = data_dir_ / "state.json";
    std::ifstream in(path, std::ios::binary);
    // A missing state file means a first start with empty tables.
    if (!in) return;
    try {
        json state = json::parse(in);
        auto load_tokens = [](const json& j, std::map<std::string, TokenRecord>& table) {
            for (const auto& [hash, t] : j.items())
                table[hash] = TokenRecord{t.at("email").get<std::string>(), t.at("client_id").get<std::string>(),
                                          t.at("expires_at").get<std::int64_t>()};
        };
        load_tokens(state.at("access_tokens"), access_tokens_);
        load_tokens(state.at("refresh_tokens"), refresh_tokens_);
        for (const auto& [id, c] : state.at("captures").items()) {
            CaptureRecord r;
            r.id = id;
            r.owner = c.at("owner").get<std::string>();
            r.video = c.at("video").get<bool>();
            r.declared_bytes = c.at("declared_bytes").get<std::uint64_t>();
            r.taken_at = c.at("taken_at").get<std::uint64_t>();
            r.width = c.at("width").get<std::uint64_t>();
            r.height = c.at("height").get<std::uint64_t>();
            r.duration_ms = c.at("duration_ms").get<std::uint64_t>();
            r.file = read_target(c.at("file"));
            if (!c.at("poster").is_null()) r.poster = read_target(c.at("poster"));
            r.finished = c.at("finished").get<bool>();
            captures_[id] = std::move(r);
        }
        for (const auto& [email, w] : state.at("watermarks").items())
            watermarks_[email] =
                Watermark{w.at("text").get<std::string>(), read_optional_text(w, "logo"), read_optional_text(w, "stamp")};
    } catch (const std::exception& e) {
        std::cerr << "devcloud: ignoring unreadable " << path << ": " << e.what() << "\n";
        access_tokens_.clear();
        refresh_tokens_.clear();
        captures_.clear();
        watermarks_.clear();
    }
}

}  // namespace devcloud
