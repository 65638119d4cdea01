#include "raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace ruvo::test {

namespace {

// Binding port 0 lets the kernel choose a free port, and getsockname writes that port back into
// `port`. On a bind or listen failure the socket is closed before the throw, so nothing leaks.
int listen_loopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Casting to unsigned char before tolower keeps bytes above 0x7F defined. Header names are stored
// lowered, so lookups such as "content-length" match whatever case the client sent.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The 5-second receive timeout makes a stalled client's recv fail, so the function returns false
// instead of blocking the only server thread. Bytes read past the blank line already belong to the
// body.
bool read_request(int fd, RawRequest& out) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string data;
    char buf[65536];
    std::size_t head_end;
    // Reads until the header terminator appears; end of stream, an error or the timeout before
    // that gives false.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
    std::string head = data.substr(0, head_end);
    std::size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    // For "POST /oauth2/token HTTP/1.1", sp1 is 4 and sp2 is 18, so method is "POST" and target is
    // substr(5, 13), "/oauth2/token".
    std::size_t sp1 = request_line.find(' ');
    std::size_t sp2 = request_line.find(' ', sp1 + 1);
    out.method = request_line.substr(0, sp1);
    out.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    // A head that holds only the request line leaves pos at head.size(), so no header is parsed.
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        std::size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(pos, next - pos);
        std::size_t colon = line.find(':');
        // Lines without a colon are dropped, and a repeated name keeps its last value. Only
        // leading spaces are trimmed from the value, and the value keeps its case.
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            out.headers[lower(line.substr(0, colon))] = value;
        }
        pos = next + 2;
    }
    // With no Content-Length the body is whatever followed the head in the first reads. Otherwise
    // reading goes on until at least that many bytes are held.
    std::size_t length = out.has("content-length") ? std::stoul(out.headers["content-length"]) : 0;
    out.body = data.substr(head_end + 4);
    while (out.body.size() < length) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        out.body.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// The reason phrase is always "Whatever", and Content-Length is computed from body. Every entry in
// `headers` must end in \r\n. For example, (302, "Location: /x\r\n") gives "HTTP/1.1 302
// Whatever\r\nLocation: /x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n".
std::string http_answer(int status, const std::string& headers, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The port was free a moment ago and has nothing listening now, so a connect there is refused
// unless something else takes the port in between.
int closed_port() {
    int port = 0;
    int fd = listen_loopback(port);
    ::close(fd);
    return port;
}

// listener_ and port_ are set before the thread starts, so run() polls a valid socket and url()
// works as soon as the constructor returns.
RawServer::RawServer(Script script) : script_(std::move(script)) {
    listener_ = listen_loopback(port_);
    thread_ = std::thread([this] { run(); });
}

// Joining before closing the listener keeps run() from polling a closed descriptor. Silent
// connections are closed only here, so a client waiting on one must time out by itself.
RawServer::~RawServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    for (int fd : silent_) ::close(fd);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy taken under the lock, because the server thread may append while the test reads.
std::vector<RawRequest> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The 20 ms poll timeout bounds how long the loop takes to notice stop_. Connections are served
// one at a time, so a second client waits in the backlog of 16.
void RawServer::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) serve(fd);
    }
}

// A request that cannot be read is closed without being logged and without calling the script.
void RawServer::serve(int fd) {
    RawRequest request;
    if (!read_request(fd, request)) {
        ::close(fd);
        return;
    }
    // The index is taken under the same lock as the push, so it equals the request's position in
    // requests().
    std::size_t index;
    {
        std::lock_guard lock(mutex_);
        index = requests_.size();
        requests_.push_back(request);
    }
    // The script runs outside the lock, so it may call requests() without deadlock.
    RawReply reply = script_(request, index);
    // The descriptor moves to silent_, which only this thread and the destructor touch after the
    // join. It stays open until the server is destroyed.
    if (reply.kind == RawReply::Kind::Silent) {
        silent_.push_back(fd);
        return;
    }
    // send may write only part of the buffer, so the loop resends the rest. MSG_NOSIGNAL turns a
    // peer that hung up into a failed send instead of a SIGPIPE that would end the test process.
    auto send_all = [fd](const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    };
    // Shutting down the write side marks the end of the answer even before close.
    if (reply.kind == RawReply::Kind::Send) {
        send_all(reply.bytes);
        shutdown(fd, SHUT_WR);
    }
    // A Close reply matches neither branch and gets only the close below. For Endless, 32768
    // chunks of 65536 bytes make up the limit, and a failed head send skips the chunks.
    if (reply.kind == RawReply::Kind::Endless && send_all(reply.bytes)) {
        const std::string chunk(65536, '1');
        // Until the client hangs up, the test ends, or 2 GiB (a client that never stops).
        for (int i = 0; i < 32768 && !stop_ && send_all(chunk); ++i) {
        }
    }
    ::close(fd);
}

}  // namespace ruvo::test
