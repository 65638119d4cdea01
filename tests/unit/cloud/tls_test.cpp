// TLS: the agent carries its own set of web roots and verifies the server
// against it; a self-signed certificate is refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cloud/http_agent.h"
#include "cloud/web_roots.h"
#include "raw_server.h"

// Passed to posix_spawnp, so the child gets this process's environment, including the PATH used to
// find openssl.
extern char** environ;

namespace ruvo::cloud {
namespace {

namespace fs = std::filesystem;

// The char pointers point into the by-value `args`, which lives until the call returns. Output
// goes to /dev/null, the child is not waited for here, and a spawn failure gives -1.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A plain TCP connect to loopback. It is true only when something listens on the port, which makes
// it a readiness probe.
bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// If any setup step fails, pid_ stays -1 and running() is false, which the test asserts before it
// relies on the server.
class SelfSignedServer {
public:
    SelfSignedServer() {
        std::string pattern = (fs::temp_directory_path() / "cloud-tls-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's own buffer.
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        // The certificate's CN and subjectAltName match the address that url() uses, so it differs
        // from an acceptable one only in being signed by itself.
        pid_t make = spawn({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", dir_ + "/key.pem", "-out", cert(), "-days", "1", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        int status = 0;
        if (make < 0 || waitpid(make, &status, 0) != make || status != 0) return;
        // closed_port gives a port that was free a moment ago for s_server to bind.
        port_ = test::closed_port();
        pid_ = spawn({"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert", cert(), "-key",
                      dir_ + "/key.pem", "-www", "-quiet"});
        // Waits up to 100 × 20 ms = 2 s for s_server to accept connections.
        for (int i = 0; i < 100 && pid_ > 0 && !accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The server is stopped and reaped before its key and certificate are deleted.
    ~SelfSignedServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir_.empty()) fs::remove_all(dir_, ignored);
    }
    bool running() const { return pid_ > 0 && accepts(port_); }
    std::string cert() const { return dir_ + "/cert.pem"; }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// The DER form of every certificate in a PEM text, sorted.
std::vector<std::string> certificates_in(std::string_view pem) {
    std::vector<std::string> out;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    // PEM_read_bio_X509 returns null at the end of the text, which ends the loop. i2d_X509
    // allocates the DER buffer because der starts null, and OPENSSL_free releases it.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(certificate, &der);
        if (length > 0) out.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
        OPENSSL_free(der);
        X509_free(certificate);
    }
    BIO_free(bio);
    // Clears the error that reading past the last block leaves queued, so it cannot surface in a
    // later OpenSSL call on this thread.
    ERR_clear_error();
    // Sorting makes the comparison ignore order, while duplicates still count.
    std::sort(out.begin(), out.end());
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WebRoots, AreExactlyThePublicMozillaSetParsedOnce) {
    // The distribution's copy of the public set, one file per authority; the
    // system's bundle may add authorities of the local administrator.
    std::string mozilla;
    // The "\n" keeps a file without a final newline from running into the next header.
    for (const auto& entry : fs::directory_iterator("/usr/share/ca-certificates/mozilla"))
        if (entry.path().extension() == ".crt") mozilla += read_file(entry.path()) + "\n";
    const auto expected = certificates_in(mozilla);
    // A floor of 100 keeps a nearly empty directory from matching a nearly empty embedded set.
    ASSERT_GT(expected.size(), 100u);
    EXPECT_TRUE(certificates_in(web_roots_pem()) == expected)
        << certificates_in(web_roots_pem()).size() << " embedded, " << expected.size() << " in the public set";

    // One store for every connection, whichever thread asks first.
    std::vector<const WebRoots*> seen(8);
    std::vector<std::thread> threads;
    // Eight threads race on the first call. Equal addresses and store pointers show that one
    // object was built and shared.
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &web_roots(); });
    for (auto& t : threads) t.join();
    for (const WebRoots* roots : seen) {
        EXPECT_EQ(roots, seen[0]);
        EXPECT_EQ(roots->store, seen[0]->store);
    }
    // A null store means loading failed, and the reason is printed.
    ASSERT_NE(seen[0]->store, nullptr) << seen[0]->error;
    EXPECT_EQ(seen[0]->count, expected.size());
}

TEST(Tls, RefusesACertificateOutsideTheBuiltInRoots) {
    SelfSignedServer server;
    ASSERT_TRUE(server.running()) << "openssl could not serve a test certificate";
    HttpRequest r;
    r.method = "GET";
    r.url = server.url();
    auto answer = HttpAgent().send(r);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, HttpErrorKind::ConnectionFailed);
    // Only the prefix is checked, so the detail the TLS library appends may vary.
    EXPECT_EQ(answer.error().text().rfind(server.url() + ": Connection Failed: TLS handshake failed", 0), 0u)
        << answer.error().text();
}

}  // namespace
}  // namespace ruvo::cloud
