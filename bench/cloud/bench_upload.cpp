// upload_file of a 10 MiB file to devcloud on 127.0.0.1, beside libcurl in
// this process posting the same multipart body to the same target, in
// interleaved rounds.
#include <curl/curl.h>
#include <unistd.h>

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

struct Fixture {
    std::unique_ptr<test::DevcloudProcess> cloud;
    std::string bytes;
    std::filesystem::path file;
    Upload target;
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

void UploadFile(benchmark::State& state) {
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
// once beforehand, to the same target with the agent's connection settings.
void PlainLibcurl(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
    const std::string boundary = upload_boundary();
    const std::string body = multipart_body(f.target, boundary, f.bytes);
    const std::string type = "Content-Type: multipart/form-data; boundary=" + boundary;
    for (auto _ : state) {
        CURL* c = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        headers = curl_slist_append(headers, type.c_str());
        curl_easy_setopt(c, CURLOPT_URL, f.target.url.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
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
    runs.add({"upload_file 10 MiB", "in-process libcurl, same body", 1.03}, ruvo::cloud::UploadFile,
             ruvo::cloud::PlainLibcurl, 9, 1.0);
    return runs.run(argc, argv);
}
