#pragma once
// One call of a desktop-portal method that answers through a Request object:
// the method returns the request's path at once, the answer comes later as
// the request's Response signal (0 = done, 1 = the user cancelled, 2 = refused
// or failed). The signal is subscribed to before the call, at the path the
// portal will use, so an answer that comes at once is not missed.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "support/result.h"

struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

struct PortalAnswer {
    enum class Kind { Done, Cancelled, Refused };
    Kind kind = Kind::Refused;
    VariantPtr results;  // a{sv}; empty unless Done
};

// How long a request's answer may take. A method call's reply comes at once
// from a portal that works, so it gets the bus's usual time-out (25 s); so
// does the answer to a request that asks nobody (opening a session). Where
// the desktop may ask the user (a dialog to pick a screen, select an area or
// allow the screenshot), the answer gets as long as the program gives a
// person for its own area selection: 120 s.
enum class AnswerWait { Desktop, Person };
inline constexpr int kCallTimeoutMs = 25000;
inline constexpr int kPersonTimeoutMs = 120000;

// The bus name and object of the portal.
inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class PortalRequest {
public:
    explicit PortalRequest(GDBusConnection* bus);
    ~PortalRequest();
    PortalRequest(const PortalRequest&) = delete;
    PortalRequest& operator=(const PortalRequest&) = delete;

    // The handle_token that the call's options must carry.
    const std::string& token() const { return token_; }

    // Calls interface.method with `parameters` (a floating GVariant, taken)
    // and waits for the answer, while the main context runs. A SIGINT or
    // SIGTERM meanwhile, or no answer in time, closes the request and fails.
    ruvo::Result<PortalAnswer> call(const char* interface, const char* method, GVariant* parameters,
                                    AnswerWait wait = AnswerWait::Person);

    // For tests: the time-outs in milliseconds (a method's reply, an answer).
    static void set_timeouts_for_test(int call_ms, int desktop_ms, int person_ms);

private:
    void subscribe(const std::string& path);
    static void on_response(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer);
    static void on_portal_gone(GDBusConnection*, const char*, gpointer);

    GDBusConnection* bus_;
    std::string token_;
    std::string path_;
    guint subscription_ = 0;
    guint watch_ = 0;
    bool answered_ = false;
    bool portal_gone_ = false;
    guint32 response_ = 2;
    VariantPtr results_;
};

// The session bus, or why there is none.
ruvo::Result<GDBusConnection*> session_bus();

// A property of a portal interface ("version", "AvailableCursorModes"), or
// empty when the portal does not offer it or does not answer in time.
VariantPtr portal_property(GDBusConnection* bus, const char* interface, const char* property);

// Calls a method of the portal's object without blocking the main context:
// it runs until the reply, the call's time-out or a stop request.
ruvo::Result<VariantPtr> call_portal_method(GDBusConnection* bus, const char* interface, const char* method,
                                            GVariant* parameters, const GVariantType* reply_type);
