// The HTTP agent's handling of what a server answers: status lines, headers,
// bodies by length, chunked or up to the close, redirects and the caps. The
// agent's connections all go to a local socket of this process, whose server
// answers each connection with the next piece of the input (pieces are split
// at zero bytes; a connection beyond them gets nothing). The first input byte
// picks the request: its method and body, whether that body may leave its
// origin, whether the answer's body is read, and the cap on it.
//
// Properties: the outcome is a success below status 400 or an error; a success
// has followed at most MAX_REDIRECTS redirects, holds no body it was not asked
// to read and none beyond its cap or the bytes the server sent; an error for a
// status carries a status of 400 or more; the request's own Authorization (its
// token) goes along only while every hop stays within the first one's origin;
// a body that must stay in its origin is sent on only there; and no more
// connections are made than redirects allow.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cloud/http_agent.h"
#include "fuzz/property.h"
#include "fuzz/scratch_dir.h"

namespace {

using namespace ruvo;

// What a request's head says, as the server saw it.
struct SeenRequest {
    std::string host;
    bool bearer = false;  // carries the request's own Authorization
    std::size_t body = 0;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of a header in a request head (names in lower case), or empty.
std::string header_value(const std::string& head_lower, const std::string& name) {
    const auto at = head_lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return {};
    const auto start = at + 3 + name.size();
    const auto end = head_lower.find("\r\n", start);
    std::string value = head_lower.substr(start, end - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

class LocalServer {
public:
    LocalServer() : path_((fuzz::scratch_dir() / "agent.sock").string()) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        RUVO_FUZZ_EXPECT(listener_ >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        RUVO_FUZZ_EXPECT(path_.size() < sizeof address.sun_path);
        std::copy(path_.begin(), path_.end(), address.sun_path);
        ::unlink(path_.c_str());
        RUVO_FUZZ_EXPECT(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        RUVO_FUZZ_EXPECT(::listen(listener_, 8) == 0);
        std::thread([this] { run(); }).detach();  // lives as long as the fuzzer
    }

    const std::string& path() const { return path_; }

    // The answers for the coming connections, in order.
    void script(std::deque<std::string> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
        seen_.clear();
    }

    // The requests seen since script(), once every connection is over.
    std::vector<SeenRequest> seen() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        return seen_;
    }

private:
    void run() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            {
                std::lock_guard lock(mutex_);
                ++busy_;
            }
            serve(fd);
            ::close(fd);
            std::lock_guard lock(mutex_);
            --busy_;
            done_.notify_all();
        }
    }

    void serve(int fd) {
        // No client waits long on this side: a silent peer ends the connection.
        timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string in;
        char buffer[4096];
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos && in.size() < (1u << 16)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            in.append(buffer, static_cast<std::size_t>(n));
            // A TLS hello (an https address) is no HTTP request: hang up.
            if (!std::isalpha(static_cast<unsigned char>(in[0]))) return;
            head_end = in.find("\r\n\r\n");
        }
        if (head_end == std::string::npos) return;
        const std::string head = lower(std::string_view(in).substr(0, head_end + 2));
        SeenRequest seen;
        seen.host = header_value(head, "host");
        if (seen.host.ends_with(":80")) seen.host.resize(seen.host.size() - 3);  // the scheme's own port
        // Only the token matters: a redirect to an address with a user name
        // in it makes the library send that name as Basic credentials, which
        // came from the server itself and reveal nothing of ours.
        seen.bearer = head.find("\r\nauthorization: bearer token\r\n") != std::string::npos;
        seen.body = std::strtoull(header_value(head, "content-length").c_str(), nullptr, 10);
        // The whole body first, so that closing never resets the connection
        // before the client has read the answer.
        while (in.size() - head_end - 4 < seen.body) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<std::size_t>(n));
        }
        std::string answer;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(seen);
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
        }
        for (std::size_t sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }

    std::string path_;
    int listener_ = -1;
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::string> answers_;
    std::vector<SeenRequest> seen_;
    int busy_ = 0;
};

LocalServer& server() {
    static LocalServer* s = new LocalServer();  // never destroyed: its thread runs on
    return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view rest = fuzz::text_of(data + 1, size - 1);

    std::deque<std::string> answers;
    for (std::size_t start = 0;;) {
        const auto end = rest.find('\0', start);
        answers.emplace_back(rest.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE"};
    static const std::size_t kCaps[] = {cloud::MAX_ANSWER_BYTES, 300, 16, 0};
    const std::string body = "secret=1";
    cloud::HttpRequest request;
    request.method = kMethods[choice & 3];
    request.url = "http://api.test/start";
    request.authorization = "Bearer token";
    if (request.method == "POST" || request.method == "PUT") {
        request.body = cloud::RequestBody(body);
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    }
    request.read_body = (choice & 4) == 0;
    request.body_stays_in_origin = (choice & 0x20) != 0;
    request.max_answer = kCaps[(choice >> 3) & 3];

    server().script(std::move(answers));
    const auto agent = cloud::HttpAgent(cloud::Millis(5000), cloud::Millis(5000)).through_local_socket(server().path());
    const auto outcome = agent.send(request);
    const auto seen = server().seen();

    RUVO_FUZZ_EXPECT(!seen.empty() || !outcome);
    RUVO_FUZZ_EXPECT(seen.size() <= static_cast<std::size_t>(cloud::MAX_REDIRECTS) + 1);
    // The token goes along while every hop stays where the first one went, and
    // never again once a hop left; a body marked as secret never leaves.
    bool in_origin = true;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        in_origin = in_origin && seen[i].host == seen[0].host;
        RUVO_FUZZ_EXPECT(seen[i].bearer == in_origin);
        if (i > 0 && seen[i].body > 0 && request.body_stays_in_origin)
            RUVO_FUZZ_EXPECT(seen[i].host == seen[0].host);
    }
    if (outcome) {
        const auto& response = outcome.value();
        RUVO_FUZZ_EXPECT(response.status < 400);
        RUVO_FUZZ_EXPECT(response.history.size() <= static_cast<std::size_t>(cloud::MAX_REDIRECTS));
        RUVO_FUZZ_EXPECT(response.history.size() + 1 == seen.size());
        RUVO_FUZZ_EXPECT(response.body.size() <= request.max_answer);
        RUVO_FUZZ_EXPECT(response.body.size() <= size);
        if (!request.read_body) RUVO_FUZZ_EXPECT(response.body.empty());
    } else {
        const auto& error = outcome.error();
        if (error.kind == cloud::HttpErrorKind::Status) RUVO_FUZZ_EXPECT(error.status >= 400);
        RUVO_FUZZ_EXPECT(!error.text().empty());
    }
    return 0;
}
