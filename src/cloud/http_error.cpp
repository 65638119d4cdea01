/*
 * Turns an HttpError into one line of text. A status error names the final address and, after
 * redirects, the first one. A transport error joins address, kind text, detail and cause, leaving
 * out the parts that are empty.
 */
#include "cloud/http_error.h"

namespace ruvo::cloud {

const char* kind_text(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::Status: return "HTTP status error";
        case HttpErrorKind::BadUrl: return "Bad URL";
        case HttpErrorKind::UnknownScheme: return "Unknown Scheme";
        case HttpErrorKind::DnsFailed: return "Dns Failed";
        case HttpErrorKind::ConnectionFailed: return "Connection Failed";
        case HttpErrorKind::TooManyRedirects: return "Too Many Redirects";
        case HttpErrorKind::BadStatus: return "Bad Status";
        case HttpErrorKind::BadHeader: return "Bad Header";
        case HttpErrorKind::Io: return "Network Error";
    }
    // Reached only by a value outside the listed kinds.
    return "Network Error";
}

std::string HttpError::text() const {
    std::string out;
    if (kind == HttpErrorKind::Status) {
        out = url + ": status code " + std::to_string(status);
        if (!first_url.empty()) out += " (redirected from " + first_url + ")";
        return out;
    }
    // For example, DnsFailed with no address, no detail and cause "x" gives "Dns Failed: x".
    if (!url.empty()) out = url + ": ";
    out += kind_text(kind);
    if (!detail.empty()) out += ": " + detail;
    if (!cause.empty()) out += ": " + cause;
    return out;
}

}  // namespace ruvo::cloud
