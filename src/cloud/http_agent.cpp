/*
 * Sends one HTTP/1.1 request through libcurl and follows redirects by hand. HttpAgent::send checks
 * the address, then loops: perform runs one transfer on a fresh connection, with on_header
 * catching Location and on_body keeping or refusing the body under a size limit. A redirect gives
 * a new checked address, possibly a changed method, and a decision on keeping the body and
 * Authorization. An answer of 400 or more becomes an HttpError of kind Status. One deadline covers
 * every hop, TLS trusts only the roots from web_roots, and libcurl failures become HttpErrorKinds
 * in map_curl_error.
 */
#include "cloud/http_agent.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "cloud/web_roots.h"

namespace ruvo::cloud {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global state is set up once, before the first request of any
// thread (curl_global_init is not safe to race with itself).
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter that overloads on each libcurl handle type, so each unique_ptr alias frees its
// handle with the matching libcurl call.
struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(char* s) const { curl_free(s); }
};
using EasyPtr = std::unique_ptr<CURL, CurlFree>;
using UrlPtr = std::unique_ptr<CURLU, CurlFree>;
using ListPtr = std::unique_ptr<curl_slist, CurlFree>;
using CurlString = std::unique_ptr<char, CurlFree>;

// Builds an HttpError without a status code, for failures other than an error status.
HttpError transport(HttpErrorKind kind, std::string url, std::string detail, std::string cause) {
    HttpError e;
    e.kind = kind;
    e.url = std::move(url);
    e.detail = std::move(detail);
    e.cause = std::move(cause);
    return e;
}

// Parses an address (relative to `base` when one is given) into its
// normalised absolute form; only http and https are accepted.
Outcome<std::string, HttpError> checked_url(const std::string& url, const std::string* base) {
    UrlPtr u(curl_url());
    if (!u) return transport(HttpErrorKind::Io, url, "out of memory", "");
    if (base) curl_url_set(u.get(), CURLUPART_URL, base->c_str(), 0);
    // Like a browser's URL parser: spaces and bytes outside ASCII in the
    // address are percent-encoded rather than refused.
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(),
                                CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    // A parse failure names the base, which is the address that pointed there when following a
    // redirect, as the error's url.
    if (rc != CURLUE_OK) return transport(HttpErrorKind::BadUrl, base ? *base : "", "failed to parse URL " + url, curl_url_strerror(rc));
    char* raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK)
        return transport(HttpErrorKind::BadUrl, "", "failed to parse URL " + url, "no scheme");
    CurlString scheme(raw);
    raw = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &raw, 0) != CURLUE_OK)
        return transport(HttpErrorKind::BadUrl, "", "failed to parse URL " + url, "");
    CurlString full(raw);
    std::string s = scheme.get();
    if (s != "http" && s != "https")
        return transport(HttpErrorKind::UnknownScheme, full.get(), "unknown scheme '" + s + "'", "");
    return std::string(full.get());
}

// Only these five codes are followed; any other 3xx, such as 300 or 304, is returned as an
// ordinary answer.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// An ASCII case-insensitive prefix test, so "Location:" and "location:" match alike.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Header lines from libcurl keep their line ending, so without this a Location value would end in
// "\r\n".
std::string trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The origin of a checked address: scheme, host and port (the scheme's
// default port when none is written), e.g. "https://api.test:443".
std::string origin_of(const std::string& url) {
    UrlPtr u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return {};
    auto part = [&u](CURLUPart which, unsigned flags) -> std::string {
        char* raw = nullptr;
        if (curl_url_get(u.get(), which, &raw, flags) != CURLUE_OK) return {};
        CurlString text(raw);
        return text.get();
    };
    const std::string scheme = part(CURLUPART_SCHEME, 0);
    const std::string host = part(CURLUPART_HOST, 0);
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    // Any missing part yields an empty origin, which same_origin never treats as equal to
    // anything.
    if (scheme.empty() || host.empty() || port.empty()) return {};
    std::string origin = scheme + "://" + host + ":" + port;
    std::transform(origin.begin(), origin.end(), origin.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return origin;
}

// One request on one fresh connection: what a single curl transfer saw.
struct Hop {
    CURL* curl = nullptr;
    // The request's read_body; when false, the first body chunk ends the transfer.
    bool want_body = true;
    // The answer's size limit in bytes; body.size() never exceeds it.
    std::size_t max_body = 0;
    // Set by the first on_body call, which decides once, for the whole answer, whether its body is
    // kept.
    bool body_decided = false;
    bool body_skipped = false;  // we ended the transfer on purpose
    // Lets map_curl_error tell an over-limit answer from a deliberate skip, since both end with
    // CURLE_WRITE_ERROR.
    bool body_too_large = false;
    // The trimmed value of the last Location header of the current answer.
    std::string location;
    std::string body;
    // Filled by libcurl with its detailed message when a transfer fails.
    char errbuf[CURL_ERROR_SIZE] = {};
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    std::string_view line(data, size * count);
    if (starts_with_nocase(line, "HTTP/")) {
        hop->location.clear();  // a new answer (after a 100 Continue, say)
    } else if (starts_with_nocase(line, "location:")) {
        // substr(9) skips the nine characters of "location:".
        hop->location = trimmed(line.substr(9));
    }
    // Returning the full length tells libcurl that the header line was taken.
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* hop = static_cast<Hop*>(user);
    if (!hop->body_decided) {
        hop->body_decided = true;
        long status = 0;
        // By the first body chunk all headers of the final answer are in, so its status is known.
        curl_easy_getinfo(hop->curl, CURLINFO_RESPONSE_CODE, &status);
        bool redirecting = is_redirect(status) && !hop->location.empty();
        // An error status or a redirect is reported without its body.
        if (!hop->want_body || status >= 400 || redirecting) hop->body_skipped = true;
    }
    if (hop->body_skipped) return 0;  // ends the transfer with CURLE_WRITE_ERROR
    // Because body.size() never exceeds max_body, the subtraction cannot wrap: with max_body 100
    // and 90 bytes kept, a 20-byte chunk is refused.
    if (size * count > hop->max_body - hop->body.size()) {
        // Whatever the server meant, no answer the program reads is this large.
        hop->body_too_large = true;
        return 0;
    }
    hop->body.append(data, size * count);
    return size * count;
}

// Every TLS connection checks the server against the built-in roots, parsed
// once for the whole run; the machine's own trust settings play no part.
CURLcode use_web_roots(CURL*, void* ssl_ctx, void*) {
    const WebRoots& roots = web_roots();
    // Without a parsed store the handshake fails with CURLE_SSL_CACERT_BADFILE, which is reported
    // as a failed TLS handshake.
    if (roots.store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    // The set1 call takes its own reference, so the shared store stays owned by web_roots.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), roots.store);
    return CURLE_OK;
}

// The libcurl codes reported as "TLS handshake failed" with ConnectionFailed rather than as
// generic I/O.
bool is_tls_error(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

HttpError map_curl_error(CURLcode code, CURL* curl, const Hop& hop, const std::string& url) {
    // An over-limit body is named by its limit, for example "the answer is larger than 1048576
    // bytes".
    if (code == CURLE_WRITE_ERROR && hop.body_too_large)
        return transport(HttpErrorKind::Io, url,
                         "the answer is larger than " + std::to_string(hop.max_body) + " bytes", "");
    // libcurl's detailed message when it wrote one, else the generic text for the code.
    std::string cause = hop.errbuf[0] ? hop.errbuf : curl_easy_strerror(code);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t sent = 0;
    long request_size = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &sent);
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_size);
    // Decides whether a timeout counts as ConnectionFailed (neither a connect time nor a request
    // size recorded) or as Io on an open connection.
    bool connected = sent > 0 || request_size > 0;
    switch (code) {
        case CURLE_URL_MALFORMAT: return transport(HttpErrorKind::BadUrl, url, "", cause);
        case CURLE_COULDNT_RESOLVE_HOST: return transport(HttpErrorKind::DnsFailed, url, "", cause);
        case CURLE_COULDNT_CONNECT: return transport(HttpErrorKind::ConnectionFailed, url, "Connect error", cause);
        case CURLE_OPERATION_TIMEDOUT:
            return transport(connected ? HttpErrorKind::Io : HttpErrorKind::ConnectionFailed, url, "timed out", cause);
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The scheme was checked before; what is left is an answer that
            // does not begin with an HTTP/1.x status line.
            return transport(HttpErrorKind::BadStatus, url, "Error encountered in the status line", cause);
        case CURLE_WEIRD_SERVER_REPLY:
            // With no status code read, the reply failed at its status line; otherwise it failed
            // at a header.
            if (status == 0) return transport(HttpErrorKind::BadStatus, url, "Error encountered in the status line", cause);
            return transport(HttpErrorKind::BadHeader, url, "Error encountered in a header", cause);
        default: break;
    }
    if (is_tls_error(code)) return transport(HttpErrorKind::ConnectionFailed, url, "TLS handshake failed", cause);
    // Every other code, including a write error not caused by the size limit, is plain Io with
    // libcurl's cause.
    return transport(HttpErrorKind::Io, url, "", cause);
}

// Hands a body's pieces to libcurl in order, as it asks for them.
struct BodyReader {
    // The pieces to send; null when the request has no body, in which case the reader is never
    // used.
    const RequestBody* body;
    // Index of the piece being sent, and the bytes of it already handed over.
    std::size_t piece = 0;
    std::size_t offset = 0;
};

// Large enough that a multi-megabyte upload takes few rounds through the callback.
constexpr long kUploadBufferSize = 512 * 1024;

// Fills libcurl's buffer across piece borders: with pieces of 3, 5 and 2 bytes and room for 4, all
// of the first piece and 1 byte of the second go out, leaving offset 1.
size_t read_body_pieces(char* buffer, size_t size, size_t count, void* user) {
    auto* reader = static_cast<BodyReader*>(user);
    const auto& pieces = reader->body->pieces;
    const std::size_t room = size * count;
    std::size_t filled = 0;
    // Stops when the buffer is full or the last piece is done; a return of 0 then tells libcurl
    // the body is complete.
    while (filled < room && reader->piece < reader->body->count) {
        std::string_view piece = pieces[reader->piece];
        const std::size_t n = std::min(room - filled, piece.size() - reader->offset);
        std::memcpy(buffer + filled, piece.data() + reader->offset, n);
        filled += n;
        reader->offset += n;
        if (reader->offset == piece.size()) {
            ++reader->piece;
            reader->offset = 0;
        }
    }
    return filled;
}

// Everything perform needs for one transfer; the references point into send's locals and the
// agent, both of which outlive the call.
struct HopRequest {
    const std::string& method;
    const std::string& url;
    const std::optional<std::string>* authorization;  // null once a redirect left the first origin
    const std::vector<std::pair<std::string, std::string>>* headers;  // null when the body was dropped
    // This hop's own RequestBody value, empty once a redirect dropped the body.
    std::optional<RequestBody> body;
    bool read_body;
    std::size_t max_body;
    // What is left of send's deadline, used as this hop's whole time limit.
    Millis timeout;
    Millis connect_timeout;
    const std::string& local_socket;
};

// The parts of one answer that send needs to decide on a redirect or a result.
struct HopResult {
    long status = 0;
    std::string location;
    std::string body;
};

Outcome<HopResult, HttpError> perform(const HopRequest& r) {
    // Each hop gets a new easy handle, which EasyPtr frees on every return path.
    EasyPtr curl(curl_easy_init());
    if (!curl) return transport(HttpErrorKind::Io, r.url, "could not start a request", "");
    CURL* c = curl.get();
    Hop hop;
    hop.curl = c;
    hop.want_body = r.read_body;
    hop.max_body = r.max_body;

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, hop.errbuf);
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    // When set, the connection goes to this Unix socket while the URL still supplies the host and
    // path.
    if (!r.local_socket.empty()) curl_easy_setopt(c, CURLOPT_UNIX_SOCKET_PATH, r.local_socket.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl never follows redirects itself; send does it so that it can drop the body and
    // Authorization between origins.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // libcurl then installs no signal handlers for timeouts, which matters when requests run on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // No proxy is used, whatever the environment's proxy variables say.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent().data());
    // HTTP/1.1 only, on a connection that is neither taken from nor left in libcurl's pool.
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    // Both limits are at least 1 ms, because libcurl reads 0 as no limit and a spent budget must
    // not become an unbounded transfer.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<Millis::rep>(1, r.timeout.count())));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<Millis::rep>(1, r.connect_timeout.count())));

    // Only the built-in roots: no CA file or directory of the system.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, use_web_roots);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);

    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next) list = next;
    };
    add("Expect:");  // send bodies at once, never wait for a 100 Continue
    // Authorization is sent only while send still keeps it for this origin.
    if (r.authorization && r.authorization->has_value()) add("Authorization: " + **r.authorization);
    bool has_content_type = false;
    if (r.headers) {
        for (const auto& [name, value] : *r.headers) {
            // Only an exact "Content-Type" name counts, in any case: "Content-Type-X" has the
            // prefix but is 14 characters long.
            if (starts_with_nocase(name, "content-type") && name.size() == 12) has_content_type = true;
            add(name + ": " + value);
        }
    }
    if (r.body && !has_content_type) add("Content-Type:");  // no made-up form type
    // ListPtr frees the list when perform returns, after the transfer that used it.
    ListPtr headers(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    BodyReader reader{r.body ? &*r.body : nullptr};
    if (r.body) {
        // The size is set before the body so that libcurl sends a Content-Length instead of
        // chunked encoding.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
        if (r.body->count == 1) {
            // libcurl reads this single buffer in place, so the piece must live until the transfer
            // ends.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, r.body->pieces.front().data());
        } else {
            // Several pieces, such as a multipart head, the file's bytes and a tail, are streamed
            // through read_body_pieces.
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_READFUNCTION, read_body_pieces);
            curl_easy_setopt(c, CURLOPT_READDATA, &reader);
            curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        }
        // Methods such as PUT keep the body but replace the word POST on the request line.
        if (r.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    } else if (r.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        // Other methods, such as DELETE or a PUT without a body, go out as written with no body.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &hop);

    CURLcode code = curl_easy_perform(c);
    // A write error after body_skipped is the deliberate stop from on_body, so the status and
    // Location are still returned.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && hop.body_skipped))
        return map_curl_error(code, c, hop, r.url);

    HopResult result;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    result.location = std::move(hop.location);
    result.body = std::move(hop.body);
    return result;
}

}  // namespace

HttpAgent::HttpAgent(Millis overall_timeout, Millis connect_timeout)
    : overall_timeout_(overall_timeout), connect_timeout_(connect_timeout) {}

// A copy of this agent whose requests go through the Unix socket at path; this agent is unchanged.
HttpAgent HttpAgent::through_local_socket(std::string path) const {
    HttpAgent agent = *this;
    agent.local_socket_ = std::move(path);
    return agent;
}

// The agent for ordinary API calls: limits.request for the whole request and limits.connect for
// each connection.
HttpAgent http_agent(const Limits& limits) { return HttpAgent(limits.request, limits.connect); }

// Built once on first use, so the returned view stays valid for the whole run.
std::string_view user_agent() {
    static const std::string text = std::string("Davodo-Ruvo/") + RUVO_VERSION + " (Linux)";
    return text;
}

bool same_origin(const std::string& a, const std::string& b) {
    const std::string origin = origin_of(a);
    return !origin.empty() && origin == origin_of(b);
}

HttpOutcome HttpAgent::send(const HttpRequest& request) const {
    init_curl_once();
    // One deadline covers every hop, so a chain of redirects shares the overall timeout.
    const auto deadline = Clock::now() + overall_timeout_;

    auto first = checked_url(request.url, nullptr);
    if (!first) return std::move(first).error();
    std::string url = std::move(first).value();
    std::string method = request.method;
    // The body, method and url change as redirects are followed; the caller's request is left as
    // it was.
    std::optional<RequestBody> body = request.body;
    bool authorization_kept = true;
    // Each address that answered with a redirect, in order; the final address is not included.
    std::vector<std::string> history;

    for (int hop = 0;; ++hop) {
        auto remaining = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        if (remaining.count() <= 0)
            return transport(HttpErrorKind::Io, url, "timed out", "the time limit of the request passed");

        // The request's extra headers go out only while a body is sent, and Authorization only
        // while it is still kept.
        HopRequest r{method,
                     url,
                     authorization_kept ? &request.authorization : nullptr,
                     body ? &request.headers : nullptr,
                     body,
                     request.read_body,
                     request.max_answer,
                     remaining,
                     connect_timeout_,
                     local_socket_};
        auto done = perform(r);
        if (!done) return std::move(done).error();
        HopResult answer = std::move(done).value();

        if (is_redirect(answer.status) && !answer.location.empty()) {
            // At most MAX_REDIRECTS redirects are followed; the one after that is an error.
            if (hop >= MAX_REDIRECTS) return transport(HttpErrorKind::TooManyRedirects, url, "", "");
            // The Location is resolved against the current address, so relative targets work.
            auto next = checked_url(answer.location, &url);
            if (!next) return std::move(next).error();
            // 301 and 302 turn a POST into a GET without its body, 303 any
            // method but GET and HEAD; 307 and 308 repeat the request as it was.
            if ((answer.status == 303 && method != "GET" && method != "HEAD") ||
                ((answer.status == 301 || answer.status == 302) && method == "POST")) {
                method = "GET";
                body.reset();
            }
            const bool leaves_origin = !same_origin(next.value(), url);
            // With body_stays_in_origin set, a body headed for another origin ends the request
            // instead of being sent.
            if (body && leaves_origin && request.body_stays_in_origin)
                return transport(HttpErrorKind::Io, url,
                                 "refused to send the request's body on to another origin: " + next.value(), "");
            // Credentials for one origin are never shown to another, not even
            // when a later redirect comes back.
            if (leaves_origin) authorization_kept = false;
            // The address that redirected is recorded before url moves on.
            history.push_back(url);
            url = std::move(next).value();
            continue;
        }

        // An error status, even one reached after redirects, becomes a Status error; first_url is
        // set only when redirects came before it.
        if (answer.status >= 400) {
            HttpError e;
            e.kind = HttpErrorKind::Status;
            e.status = static_cast<int>(answer.status);
            e.url = url;
            if (!history.empty()) e.first_url = history.front();
            return e;
        }
        // A success or an unfollowed 3xx comes back with the final address and the redirect
        // history.
        HttpResponse response;
        response.status = static_cast<int>(answer.status);
        response.url = std::move(url);
        response.history = std::move(history);
        response.body = std::move(answer.body);
        return response;
    }
}

}  // namespace ruvo::cloud
