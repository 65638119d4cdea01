#pragma once
// A failed HTTP request as the agent reports it: an error status, or a
// transport failure of one of the kinds below.
#include <string>

namespace ruvo::cloud {

enum class HttpErrorKind {
    Status,            // the final answer's status is 400 or above
    BadUrl,            // "Bad URL"
    UnknownScheme,     // "Unknown Scheme"
    DnsFailed,         // "Dns Failed"
    ConnectionFailed,  // "Connection Failed"
    TooManyRedirects,  // "Too Many Redirects"
    BadStatus,         // "Bad Status"
    BadHeader,         // "Bad Header"
    Io,                // "Network Error"
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Io;
    int status = 0;         // Status only
    std::string url;        // the final answer's address, or the address a transport failure concerns (may be empty)
    std::string first_url;  // Status only: the first request's address when redirects were followed, else empty
    std::string detail;     // transport only: what the agent was doing, may be empty
    std::string cause;      // transport only: the underlying library's or system's own text, may be empty

    // "{url}: status code {status}[ (redirected from {first_url})]" for a
    // status; "[{url}: ]{kind}[: {detail}][: {cause}]" for a transport failure.
    std::string text() const;
};

// The text of a transport failure's kind, e.g. "Dns Failed".
const char* kind_text(HttpErrorKind kind);

}  // namespace ruvo::cloud
