#pragma once
// The watermark follows the account: the page commands, the account's copy and
// the sync that brings this computer's files in line with it.
#include <optional>
#include <string>

#include "app/app.h"
#include "cloud/api_error.h"
#include "watermark/design.h"

namespace ruvo {

// The account's watermark as the capture API keeps it; the stamp is the
// standard base64 of its PNG bytes.
struct Watermark {
    std::string text;
    std::optional<std::string> logo;
    std::optional<std::string> stamp;

    bool empty() const { return text.empty() && !logo && !stamp; }
    bool operator==(const Watermark&) const = default;
};

// Compact JSON in the order text, logo, stamp.
std::string watermark_to_json(const Watermark& watermark);
// The GET answer: an object or a positional array; none when unreadable.
std::optional<Watermark> read_watermark(std::string_view body);

cloud::Outcome<Watermark, cloud::ApiError> fetch_watermark(const std::string& api_base_url,
                                                           const std::string& access_token);
cloud::Outcome<void, cloud::ApiError> upload_watermark(const std::string& api_base_url,
                                                       const std::string& access_token, const Watermark& watermark);

// The text shown when the watermark was saved locally but not uploaded.
std::string not_synced_message(const cloud::ApiError& error);

// Brings the local files in line with the account; every failure ends it quietly.
void sync_watermark(App& app, const std::filesystem::path& data_dir);

// Command bodies; they run on the async runtime.
Result<std::string> get_watermark(App& app);
Status set_watermark(App& app, const std::string& text, const std::optional<std::string>& logo,
                     const std::optional<std::string>& stamp);
Result<StampBytes> watermark_stamp(App& app);

}  // namespace ruvo
