#pragma once
// Everything devcloud keeps: accounts' watermarks, capture records, tokens
// and codes. One mutex guards it all; every change is written to
// {data}/state.json (through a temporary file and a rename), uploaded files
// live under {data}/captures/{id}/. Tokens are kept only as SHA-256 hashes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devcloud {

struct Watermark {
    std::string text;
    std::optional<std::string> logo;
    std::optional<std::string> stamp;
};

struct UploadTarget {
    std::map<std::string, std::string> fields;  // handed out with the target, checked on upload
    bool uploaded = false;
    std::uint64_t size = 0;
};

struct CaptureRecord {
    std::string id;
    std::string owner;  // e-mail of the account
    bool video = false;
    std::uint64_t declared_bytes = 0;
    std::uint64_t taken_at = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t duration_ms = 0;
    UploadTarget file;
    std::optional<UploadTarget> poster;
    bool finished = false;
};

struct IssuedTokens {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 0;
};

struct AuthCode {
    std::string email;
    std::string client_id;
    std::string redirect_uri;
    std::string code_challenge;
    std::int64_t expires_at = 0;  // Unix seconds
};

class Storage {
public:
    // Loads {data}/state.json when present.
    Storage(std::filesystem::path data_dir, std::uint64_t access_lifetime_s);

    std::filesystem::path capture_dir(const std::string& id) const;

    // Tokens.
    IssuedTokens issue_tokens(const std::string& email, const std::string& client_id);
    std::optional<std::string> account_of_access_token(const std::string& token);
    // Rotation: the refresh token is consumed; its account is answered.
    std::optional<std::string> take_refresh_token(const std::string& token, const std::string& client_id);
    void revoke(const std::string& token, const std::string& client_id);
    // Ends every access token of the account at once (its refresh tokens stay).
    void expire_access_tokens(const std::string& email);

    // Single-use authorization codes (kept in memory only).
    std::string put_code(AuthCode code);
    std::optional<AuthCode> take_code(const std::string& code);

    // Captures.
    void add_capture(CaptureRecord record);
    std::optional<CaptureRecord> capture(const std::string& id);
    // Runs `change` on the record under the lock and saves; false when unknown.
    bool update_capture(const std::string& id, const std::function<void(CaptureRecord&)>& change);
    bool remove_capture(const std::string& id);
    std::vector<CaptureRecord> captures();

    // Watermarks.
    Watermark watermark(const std::string& email);
    void set_watermark(const std::string& email, Watermark watermark);

private:
    struct TokenRecord {
        std::string email;
        std::string client_id;
        std::int64_t expires_at = 0;  // Unix seconds; 0: does not expire
    };

    void load();
    void save_locked();

    std::filesystem::path data_dir_;
    std::uint64_t access_lifetime_s_;
    std::mutex mutex_;
    std::map<std::string, TokenRecord> access_tokens_;   // by SHA-256
    std::map<std::string, TokenRecord> refresh_tokens_;  // by SHA-256
    std::map<std::string, AuthCode> codes_;              // by SHA-256
    std::map<std::string, CaptureRecord> captures_;
    std::map<std::string, Watermark> watermarks_;
};

std::int64_t unix_now();

}  // namespace devcloud
