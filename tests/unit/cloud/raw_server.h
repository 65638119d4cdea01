#pragma once
// A scripted HTTP server on 127.0.0.1 for what devcloud will not do:
// redirect chains, broken answers, silence. Each connection carries one
// request; the script answers it with raw bytes, or keeps silent, or closes.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ruvo::test {

struct RawRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

struct RawReply {
    enum class Kind { Send, Silent, Close, Endless };
    Kind kind = Kind::Send;
    std::string bytes;

    static RawReply send(std::string bytes) { return {Kind::Send, std::move(bytes)}; }
    static RawReply silent() { return {Kind::Silent, {}}; }  // keeps the connection open, says nothing
    static RawReply close() { return {Kind::Close, {}}; }    // closes without a word
    // Sends `head`, then body bytes without end until the client hangs up.
    static RawReply endless(std::string head) { return {Kind::Endless, std::move(head)}; }
};

class RawServer {
public:
    // The script gets the request and its index (0 for the first).
    using Script = std::function<RawReply(const RawRequest&, std::size_t index)>;

    explicit RawServer(Script script);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const;
    std::vector<RawRequest> requests() const;

private:
    void run();
    void serve(int fd);

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    std::vector<int> silent_;  // connections kept open until the end
};

// "HTTP/1.1 {status} {reason}\r\n" + headers + "Content-Length: ..\r\n\r\n" + body
std::string http_answer(int status, const std::string& headers = "", const std::string& body = "");

// A port on 127.0.0.1 on which nothing listens (bound, then closed).
int closed_port();

}  // namespace ruvo::test
