#pragma once
// A screen cast of one monitor through the desktop portal's ScreenCast
// interface: the session, its PipeWire stream and the remote to read it
// from. The portal asks the user which monitor the first time; the restore
// token it gives back is kept in a file, so later recordings reuse that
// answer without asking (where the portal supports restoring).
#include <gio/gio.h>

#include <filesystem>
#include <optional>
#include <string>

#include "options.h"
#include "support/result.h"

class ScreenCast {
public:
    ScreenCast(GDBusConnection* bus, std::string session) : bus_(bus), session_(std::move(session)) {}
    ~ScreenCast();  // closes the session and the remote
    ScreenCast(ScreenCast&& other) noexcept;
    ScreenCast(const ScreenCast&) = delete;
    ScreenCast& operator=(const ScreenCast&) = delete;
    ScreenCast& operator=(ScreenCast&&) = delete;

    int remote = -1;      // the PipeWire remote's descriptor
    unsigned node = 0;    // the stream's node on it
    // Where the monitor lies on the desktop, in logical points, when the
    // portal says (position and size of the stream).
    std::optional<LogicalRect> area;

private:
    GDBusConnection* bus_;
    std::string session_;
};

// The file that keeps the restore token: screencast-restore-token in the
// tool's folder under the user's data folder
// ($XDG_DATA_HOME/davodo-ruvo-screencapture, else ~/.local/share/...).
std::filesystem::path restore_token_file();

// Starts a cast of one monitor, the cursor drawn in, as the portal allows.
// Cancelled by the user or refused by the desktop: a failure saying so.
ruvo::Result<ScreenCast> start_screencast(GDBusConnection* bus, const std::filesystem::path& token_file);
