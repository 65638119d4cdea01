// devcloud --data DIR [--port N] [--token-lifetime SECONDS] [--client-id ID] [--max-file-mb N]
//          [--userinfo URL]
//
// --userinfo URL: the capture API takes the access tokens of another
// sign-in service, checked at its OpenID Connect userinfo address.
// Serves the development cloud on 127.0.0.1 only. Port 0 (the default)
// takes a free port. The first line on standard output is
// "listening on 127.0.0.1:PORT". SIGTERM or SIGINT stops it.
#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

#include "failures.h"
#include "service.h"
#include "storage.h"

namespace {

// These defaults apply when a flag is absent. Port 0 asks the system for a free port; data has no
// default and must be given.
struct Options {
    int port = 0;
    std::string data;
    std::uint64_t token_lifetime = 3600;
    std::string client_id = "davodo-ruvo-desktop";
    std::uint64_t max_file_mb = 200;
    std::string userinfo;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr << "devcloud: " << problem << "\n"
              << "usage: devcloud --data DIR [--port N] [--token-lifetime SECONDS] [--client-id ID] [--max-file-mb N] [--userinfo URL]\n";
    std::exit(2);
}

// Accepts only a whole decimal number from 0 to max. Trailing text, a value above max, or a
// leading '-' (which stoull would wrap into a huge value) ends in usage() with exit code 2. For
// example, "--port 70000" is refused because 70000 > 65535.
std::uint64_t number(const std::string& flag, const std::string& text, std::uint64_t max) {
    try {
        std::size_t used = 0;
        unsigned long long v = std::stoull(text, &used);
        if (used != text.size() || v > max || text[0] == '-') throw std::out_of_range(text);
        return v;
    } catch (const std::exception&) {
        usage(flag + " needs a number from 0 to " + std::to_string(max));
    }
}

// Every flag except --help takes the next argument as its value, so a flag at the end of the
// command line stops with "missing value". --help prints the usage and exits 0 wherever it
// appears.
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << "usage: devcloud --data DIR [--port N] [--token-lifetime SECONDS] [--client-id ID] [--max-file-mb N] [--userinfo URL]\n";
            std::exit(0);
        }
        if (i + 1 >= argc) usage("missing value after " + flag);
        std::string value = argv[++i];
        if (flag == "--port") o.port = static_cast<int>(number(flag, value, 65535));
        else if (flag == "--data") o.data = value;
        else if (flag == "--token-lifetime") o.token_lifetime = number(flag, value, 10ull * 365 * 24 * 3600);
        else if (flag == "--client-id") o.client_id = value;
        else if (flag == "--max-file-mb") o.max_file_mb = number(flag, value, 4096);
        else if (flag == "--userinfo") o.userinfo = value;
        else usage("unknown option " + flag);
    }
    if (o.data.empty()) usage("--data DIR is required");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);

    // Signals go to one waiting thread, not to whichever thread runs.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // The signals are blocked before any other thread starts, so the server's worker threads and
    // the stopper inherit the mask. SIGTERM and SIGINT then wait for sigwait() instead of
    // interrupting a worker.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Otherwise a client that closes its socket early would end the process with SIGPIPE on the
    // next write; with the signal ignored, that write just fails.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        devcloud::Storage storage(options.data, options.token_lifetime);
        devcloud::Failures failures;
        httplib::Server server;
        // --max-file-mb 200 gives 209715200 bytes per file. The request limit adds 1 MiB for the
        // multipart framing and form fields, 210763776 bytes in all.
        const std::uint64_t max_file = options.max_file_mb * 1024 * 1024;
        server.set_payload_max_length(max_file + 1024 * 1024);
        // At most 16 requests are handled at once.
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };

        // bind_to_any_port returns the chosen port or a negative number, and a failed fixed-port
        // bind maps to -1, so both failures end in the check below.
        int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                     : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
        if (port <= 0) {
            std::cerr << "devcloud: cannot listen on 127.0.0.1:" << options.port << "\n";
            return 1;
        }

        // base_url uses the port actually bound, so the URLs the routes hand out point at this
        // instance even when port 0 was requested.
        devcloud::Service service{storage, failures, "http://127.0.0.1:" + std::to_string(port), options.client_id,
                                  max_file, options.userinfo};
        devcloud::add_capture_routes(server, service);
        devcloud::add_file_routes(server, service);
        devcloud::add_watermark_routes(server, service);
        devcloud::add_oauth_routes(server, service);
        devcloud::add_test_routes(server, service);
        // Any exception escaping a handler becomes a JSON 500 carrying the exception's message; an
        // exception not derived from std::exception reports "unknown error".
        server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
            std::string what = "unknown error";
            try {
                if (error) std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            devcloud::send_error(res, 500, "server_error", what);
        });
        // Logged before the answer goes out, so a test that asks for the log
        // after an answer finds its request there.
        server.set_post_routing_handler([&failures](const httplib::Request& req, httplib::Response& res) {
            // Requests to the test-control routes under /__devcloud/ are not logged, so reading
            // the log does not add entries to it.
            if (req.path.rfind("/__devcloud/", 0) == 0) return;
            failures.log({req.method, req.path, req.get_header_value("Authorization"),
                          req.get_header_value("Content-Type"), req.body.size(), res.status});
        });

        // Stops failures first so that requests sleeping through a delay return, then stops the
        // server. That makes listen_after_bind return and main exit with 0.
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stop_signals, &signal);
            failures.stop();
            server.stop();
        });
        stopper.detach();

        // Printed only after the bind succeeded; endl flushes the line, so a parent reading
        // standard output gets the port at once.
        std::cout << "listening on 127.0.0.1:" << port << std::endl;
        server.listen_after_bind();
    } catch (const std::exception& e) {
        std::cerr << "devcloud: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
