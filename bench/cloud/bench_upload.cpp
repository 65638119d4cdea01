// upload_file of a 10 MiB file beside libcurl in this process posting the
// same multipart body to the same target, in interleaved rounds: to a sink that
// only reads (the client's cost) and to devcloud on 127.0.0.1 (the whole way).
// CPU time is this process's, every thread: the client starts no thread and
// no process for an upload to an address, and the sink and devcloud, which
// both sides share, run in processes of their own.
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
#include "cloud/http_agent.h"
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
    // The floor's multipart body, built once: its boundary, head, the file's
    // bytes and tail. upload_file sends the bytes from inside it, so that both
    // sides read the same memory and neither gains from where its copy lies.
    std::string boundary;
    std::string floor_body;
    std::string floor_type;  // its Content-Type header line
    std::string_view bytes;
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
        std::string file_bytes(kFileBytes, '\0');
        for (auto& b : file_bytes) b = static_cast<char>(random());
        file = std::filesystem::temp_directory_path() / ("ruvo-bench-upload-" + std::to_string(getpid()) + ".png");
        std::ofstream(file, std::ios::binary).write(file_bytes.data(), static_cast<std::streamsize>(file_bytes.size()));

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
        // The form's fields are the target's, the same for the sink.
        boundary = upload_boundary();
        floor_body = multipart_body(target, boundary, file_bytes);
        floor_type = "Content-Type: multipart/form-data; boundary=" + boundary;
        bytes = std::string_view(floor_body).substr(multipart_head(target, boundary).size(), kFileBytes);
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

void UploadToDevcloud(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state) {
        auto sent = upload_file(f.target, f.bytes);
        if (!sent) return state.SkipWithError(sent.error().text.c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The floor: libcurl in this process posting the same multipart body, built
// once beforehand, to the same target with the options the agent gives an
// upload: its connection settings, User-Agent, time limits, TLS settings (no
// work on http) and the same upload buffer (512 KiB). What it leaves out is
// the agent's own work: a fresh boundary and form head per upload, the
// address check, the answer's header callback.
bool plain_libcurl_upload(const Fixture& f, const Upload& target) {
    static const Limits limits;
    const std::string& body = f.floor_body;
    char errors[CURL_ERROR_SIZE] = {};
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, f.floor_type.c_str());
    curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent().data());
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.upload.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return code == CURLE_OK && status < 400;
}

void PlainLibcurlToDevcloud(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    for (auto _ : state)
        if (!plain_libcurl_upload(f, f.target)) return state.SkipWithError("libcurl's upload failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

// Wall and process CPU time in milliseconds.
struct Clocks {
    double wall = 0, cpu = 0;
    static Clocks now() {
        timespec w{}, c{};
        clock_gettime(CLOCK_MONOTONIC, &w);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c);
        return {w.tv_sec * 1e3 + w.tv_nsec / 1e6, c.tv_sec * 1e3 + c.tv_nsec / 1e6};
    }
};

// The client's cost against the sink, where a goal of a few per cent must be
// told from noise: rounds of single uploads taking turns (ours then the floor,
// then the floor then ours ...), so that both sides of a round meet the same
// moments of a busy machine; a round's figure is its mean per upload, after
// one round to warm up. Rounds of one side at a time, half a second each,
// moved the median of their ratios by several per cent from run to run.
// Prints the console line and the two result lines; false when an upload failed.
bool alternating_rounds(const ruvo::bench::Pair& pair, int rounds, int pairs_per_round) {
    Fixture& f = fixture();
    if (!f.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", pair.measurement.c_str(), f.error.c_str());
        return false;
    }
    auto ours = [&f] { return bool(upload_file(f.sink_target, f.bytes)); };
    auto floor = [&f] { return plain_libcurl_upload(f, f.sink_target); };
    std::vector<double> ours_wall, ours_cpu, floor_wall, floor_cpu;
    for (int round = -1; round < rounds; ++round) {  // round -1 warms up
        Clocks o, fl;
        for (int i = 0; i < pairs_per_round; ++i) {
            for (int side = 0; side < 2; ++side) {
                const bool our_turn = (side == 0) == (i % 2 == 0);
                const Clocks start = Clocks::now();
                if (!(our_turn ? ours() : floor())) {
                    std::fprintf(stderr, "%s: an upload failed\n", pair.measurement.c_str());
                    return false;
                }
                const Clocks end = Clocks::now();
                Clocks& sum = our_turn ? o : fl;
                sum.wall += end.wall - start.wall;
                sum.cpu += end.cpu - start.cpu;
            }
        }
        if (round < 0) continue;
        ours_wall.push_back(o.wall / pairs_per_round);
        ours_cpu.push_back(o.cpu / pairs_per_round);
        floor_wall.push_back(fl.wall / pairs_per_round);
        floor_cpu.push_back(fl.cpu / pairs_per_round);
    }
    using ruvo::bench::median;
    std::printf("%s: ours %.2f ms wall, %.2f ms CPU; %s %.2f ms wall, %.2f ms CPU (medians of %d interleaved "
                "rounds of %d uploads each)\n",
                pair.measurement.c_str(), median(ours_wall), median(ours_cpu), pair.floor_name.c_str(),
                median(floor_wall), median(floor_cpu), rounds, pairs_per_round);
    ruvo::bench::print_paired_result(pair.measurement + ", wall", ours_wall, floor_wall, "ms", pair.goal);
    ruvo::bench::print_paired_result(pair.measurement + ", CPU", ours_cpu, floor_cpu, "ms", pair.goal);
    return true;
}

}  // namespace
}  // namespace ruvo::cloud

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The client's cost: both send to a sink that only reads; 101 rounds of
    // 40 uploads on each side, about half a minute.
    const bool sink_done = ruvo::cloud::alternating_rounds(
        {"upload_file 10 MiB to a discarding sink", "in-process libcurl, same body", 1.03}, 101, 40);
    ruvo::bench::PairedRuns runs;
    // The whole upload to the development cloud, whose own work dominates.
    runs.add({"upload_file 10 MiB to devcloud", "in-process libcurl, same body", 0},
             ruvo::cloud::UploadToDevcloud, ruvo::cloud::PlainLibcurlToDevcloud, 15, 0.5);
    const int status = runs.run(argc, argv);
    return sink_done ? status : 1;
}
