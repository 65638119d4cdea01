#include "account/callback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "account/callback_url.h"
#include "support/utf8_text.h"

namespace ruvo {

namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    // Hands the descriptor over without closing it; bind_listener relies on this so a half-set-up
    // socket is closed on each failure while a ready one survives.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The state travels through the browser; compare it without leaking how much
// of it matched through the time taken.
bool same_state(std::string_view received, std::string_view expected) {
    // Sizes are compared first, so only the length can show through timing; CRYPTO_memcmp then
    // takes the same time wherever the bytes differ.
    return received.size() == expected.size() &&
           CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

std::optional<int> bind_listener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    Socket listener(fd);
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    if (::listen(fd, 128) != 0) return std::nullopt;
    return listener.release();
}

void send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL keeps a browser that hung up from raising SIGPIPE; any error other than
        // EINTR ends the send with no report.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
}

std::string receive_once(int fd, std::chrono::milliseconds timeout) {
    const int flags = ::fcntl(fd, F_GETFL);
    // The socket is made blocking so recv waits up to the timeout; e.g. 5000 ms becomes 5 s and 0
    // µs, 1500 ms becomes 1 s and 500000 µs.
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string buffer(REQUEST_BUFFER, '\0');
    // A single recv of at most REQUEST_BUFFER bytes; an error or timeout gives an empty string,
    // which read_callback_request treats as not the callback.
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
}

std::string page(std::string_view heading, std::string_view paragraph) {
    std::string body = "<!doctype html><meta charset=utf-8><title>";
    body += APP_NAME;
    body += "</title><body style=\"font-family:system-ui;text-align:center;padding:4rem 1rem\"><h1>";
    body += heading;
    body += "</h1><p>";
    body += paragraph;
    body += "</p>";
    return body;
}

}  // namespace

std::string callback_page_reply(bool success) {
    const std::string body =
        success ? page("You're signed in", "You can close this tab and go back to " + std::string(APP_NAME) + ".")
                : page("Sign-in did not finish", "Go back to " + std::string(APP_NAME) + " and try again.");
    std::string reply = "HTTP/1.1 200 OK\r\n";
    reply += "Content-Type: text/html; charset=utf-8\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply += "Cache-Control: no-store\r\n";
    reply += "Connection: close\r\n";
    reply += "\r\n";
    reply += body;
    return reply;
}

CallbackRequest read_callback_request(std::string_view received_bytes, const std::string& state) {
    const std::string text = utf8::lossy(received_bytes);
    std::string_view line = text;
    // Only the first line matters; a trailing CR is dropped so the version word stays clean, and
    // with no line feed the whole text is the line.
    if (const auto lf = line.find('\n'); lf != std::string_view::npos) {
        line = line.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
    }
    const auto words = utf8::split_white_space(line);
    if (words.size() < 2 || words[0] != "GET") return {};
    const auto url = parse_callback_target(words[1]);
    if (!url || url->path != "/callback") return {};
    const auto given_state = query_param(*url, "state");
    if (!given_state || !same_state(*given_state, state)) return {};

    CallbackRequest request{true, {}};
    // Order decides: error_description wins over error, either wins over a code, and a missing or
    // empty code becomes NO_CODE; e.g. "?state=s&code=abc" gives Code "abc".
    if (auto description = query_param(*url, "error_description"))
        request.outcome = CallbackOutcome::failure(std::move(*description));
    else if (auto error = query_param(*url, "error"))
        request.outcome = CallbackOutcome::failure(std::move(*error));
    else if (auto code = query_param(*url, "code"); code && !code->empty())
        request.outcome = CallbackOutcome::code(std::move(*code));
    else
        request.outcome = CallbackOutcome::failure(std::string(NO_CODE));
    return request;
}

CallbackOutcome wait_for_callback(std::uint16_t port, const std::string& state,
                                  const std::function<Status()>& open_browser, const std::atomic<bool>& cancelled,
                                  const CallbackTimes& times) {
    const auto bound = bind_listener(port);
    if (!bound) return CallbackOutcome::failure(std::string(PORT_IN_USE));
    Socket listener(*bound);

    const int flags = ::fcntl(listener.fd(), F_GETFL);
    // Non-blocking, so accept4 returns at once when nobody is waiting and the loop can check the
    // deadline and cancellation.
    if (flags < 0 || ::fcntl(listener.fd(), F_SETFL, flags | O_NONBLOCK) != 0)
        return CallbackOutcome::failure(std::strerror(errno));

    // The listener is bound before the browser opens, so a fast redirect finds it listening; the
    // deadline starts only after the browser is asked to open.
    if (!open_browser()) return CallbackOutcome::failure(std::string(BROWSER_FAILED));

    const auto deadline = Clock::now() + times.sign_in_timeout;
    if (cancelled.load()) return CallbackOutcome::cancelled();

    for (;;) {
        // Checked once per pass; time spent inside receive_once is bounded by receive_timeout, not
        // by this deadline.
        if (Clock::now() > deadline) return CallbackOutcome::failure(std::string(SIGN_IN_TOO_LONG));

        int fd = -1;
        do {
            fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            std::this_thread::sleep_for(times.poll_pause);
            if (cancelled.load()) return CallbackOutcome::cancelled();
            continue;
        }

        Socket connection(fd);
        const std::string received = receive_once(fd, times.receive_timeout);
        CallbackRequest request = read_callback_request(received, state);
        if (!request.is_callback) {
            // A request for another path or with the wrong state gets the 404, and the wait
            // continues.
            send_all(fd, NOT_FOUND_REPLY);
            connection.close();
            if (cancelled.load()) return CallbackOutcome::cancelled();
            continue;
        }
        // The success page is shown only for a Code outcome; a provider error still gets a 200
        // with the failure page.
        send_all(fd, callback_page_reply(request.outcome.kind == CallbackOutcome::Kind::Code));
        connection.close();
        return std::move(request.outcome);
    }
}

}  // namespace ruvo
