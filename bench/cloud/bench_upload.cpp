// upload_file of a 10 MiB file beside libcurl in this process posting the
// same multipart body to the same target, in interleaved rounds: to a sink that
// only reads (the client's cost) and to devcloud on 127.0.0.1 (the whole way).
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cctype>
#include <thread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "cloud/capture_api.h"
#include "paired.h"
#include "support/devcloud_process.h"

namespace ruvo::cloud {
namespace {

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;

// An HTTP server on 127.0.0.1 that reads each request's body to its end,
// throws it away and answers 204: the client's own cost, with no service work
// on the other side to blur it. It runs in a child process of its own, so that
// this process's CPU time is the client's alone.
class DiscardingSink {
public:
    DiscardingSink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        child_ = ::fork();
        if (child_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            serve();
            ::_exit(0);
        }
        if (child_ < 0) port_ = 0;
    }
    ~DiscardingSink() {
        if (child_ > 0) {
            ::kill(child_, SIGTERM);
            ::waitpid(child_, nullptr, 0);
        }
        ::close(listener_);
    }
    std::string url() const { return port_ ? "http://127.0.0.1:" + std::to_string(port_) + "/upload" : ""; }

private:
    void serve() {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string head;
            std::size_t body = 0, wanted = 0;
            bool in_body = false;
            for (;;) {
                const ssize_t n = ::read(client, buffer.data(), buffer.size());
                if (n <= 0) break;
                if (in_body) {
                    body += std::size_t(n);
                } else {
                    head.append(buffer.data(), std::size_t(n));
                    const auto end = head.find("\r\n\r\n");
                    if (end == std::string::npos) continue;
                    std::string lower = head.substr(0, end);
                    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
                    const auto at = lower.find("content-length:");
                    wanted = at == std::string::npos ? 0 : std::stoul(lower.substr(at + 15));
                    body = head.size() - (end + 4);
                    in_body = true;
                }
                if (body >= wanted) break;
            }
            static const char answer[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(client, answer, sizeof answer - 1);
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    pid_t child_ = -1;
};

struct Fixture {
    std::unique_ptr<test::DevcloudProcess> cloud;
    std::string bytes;
    std::filesystem::path file;
    Upload target;
    DiscardingSink sink;
    Upload sink_target;
    std::string error;

    Fixture() {
        try {
            cloud = std::make_unique<test::DevcloudProcess>();
        } catch (const std::exception& e) {
            error = e.what();
            return;
        }
        std::mt19937_64 random(42);
        bytes.resize(kFileBytes);
        for (auto& b : bytes) b = static_cast<char>(random());
        file = std::filesystem::temp_directory_path() / ("ruvo-bench-upload-" + std::to_string(getpid()) + ".png");
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

        std::string token = cloud->session("bench@devcloud.test")["access_token"];
        nlohmann::json body = {{"bytes", kFileBytes}, {"height", 1080}, {"takenAt", 1}, {"width", 1920}};
        auto started = create_capture(cloud->base_url(), token, body);
        if (!started) {
            error = started.error().text;
            return;
        }
        target = started->upload;  // the target takes the file again and again until finished
        sink_target = target;
        sink_target.url = sink.url();
        if (sink_target.url.empty()) error = "the discarding sink could not listen";
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void UploadFile(benchmark::State& state, bool to_sink) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const Upload& target = to_sink ? f.sink_target : f.target;
    for (auto _ : state) {
        auto sent = upload_file(target, f.bytes);
        if (!sent) return state.SkipWithError(sent.error().text.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The floor: libcurl in this process posting the same multipart body, built
// once beforehand, to the same target with the agent's connection settings
// and the same upload buffer (512 KiB).
void PlainLibcurl(benchmark::State& state, bool to_sink) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const Upload& target = to_sink ? f.sink_target : f.target;
    const std::string boundary = upload_boundary();
    const std::string body = multipart_body(target, boundary, f.bytes);
    const std::string type = "Content-Type: multipart/form-data; boundary=" + boundary;
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        headers = curl_slist_append(headers, type.c_str());
        curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
        const CURLcode code = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(c);
        if (code != CURLE_OK || status >= 400) return state.SkipWithError("libcurl's upload failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

}  // namespace
}  // namespace ruvo::cloud

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    ruvo::bench::PairedRuns runs;
    using ruvo::cloud::PlainLibcurl, ruvo::cloud::UploadFile;
    // The client's cost: both send to a sink that only reads.
    runs.add({"upload_file 10 MiB to a discarding sink", "in-process libcurl, same body", 1.03},
             [](benchmark::State& s) { UploadFile(s, true); }, [](benchmark::State& s) { PlainLibcurl(s, true); }, 25,
             0.5);
    // The whole upload to the development cloud, whose own work dominates.
    runs.add({"upload_file 10 MiB to devcloud", "in-process libcurl, same body", 0},
             [](benchmark::State& s) { UploadFile(s, false); }, [](benchmark::State& s) { PlainLibcurl(s, false); },
             15, 0.5);
    return runs.run(argc, argv);
}
