// Process start: make the standard descriptors safe, ignore SIGPIPE, read the
// command line, then hand the main thread to the shell.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "app/process_start.h"
#include "app/run.h"
#include "app/settings.h"
#include "platform/loader/gtk_platform.h"

namespace {

[[noreturn]] void app_main(const ruvo::LaunchRequest& request) {
    // The platform and the app handle live until the process exits: worker
    // threads are detached and may still hold them while exit() runs.
    auto* desktop = ruvo::platform::make_gtk_platform().release();
    auto* app = new ruvo::App(desktop->platform(), ruvo::build_settings());
    const int code = ruvo::run(*app, request);
    // A capture, upload or sign-in thread may still be inside libcurl or
    // OpenSSL: std::exit would run the libraries' clean-up (exit handlers,
    // static destructors) under its feet. Every file the program writes is
    // complete when its write returns, so only the standard streams are left
    // to flush before the process ends.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    ruvo::reopen_closed_std_descriptors();
    ruvo::ignore_sigpipe();
    // A command line that cannot be read sends nothing to a running program.
    auto request = ruvo::read_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!request) {
        std::fprintf(stderr, "davodo-ruvo: %s\n%s\n", request.error().c_str(), ruvo::USAGE_TEXT);
        return 2;
    }
    if (request->help) {
        std::printf("%s\n", ruvo::USAGE_TEXT);
        return 0;
    }
    app_main(*request);
}
