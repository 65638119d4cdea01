#pragma once
// The scheme ruvo://localhost/: serves the carried pages and carries page
// commands (POST /__invoke/<command>) to the program's command handler.
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/gtk/main_queue.h"
#include "platform/platform.h"

namespace ruvo::platform::gtk {

inline constexpr const char* page_scheme = "ruvo";
inline constexpr const char* page_origin = "ruvo://localhost/";

class PageServer {
public:
    // extra_pages: pages served beside the carried ones (path -> contents), for tests.
    PageServer(MainQueue& queue, std::map<std::string, std::string> extra_pages);
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    // Registers the scheme on the context, secure and CORS-enabled.
    void attach(WebKitWebContext* context);

    void set_command_handler(CommandHandler handler) { on_command_ = std::move(handler); }
    // Which window a web view belongs to; requests from unknown views are refused.
    void set_label_lookup(std::function<std::optional<std::string>(WebKitWebView*)> lookup) {
        label_of_ = std::move(lookup);
    }

private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    void serve(WebKitURISchemeRequest* request);
    void invoke(WebKitURISchemeRequest* request, const std::string& command);

    MainQueue& queue_;
    std::map<std::string, std::string> extra_pages_;
    CommandHandler on_command_;
    std::function<std::optional<std::string>(WebKitWebView*)> label_of_;
};

// Whether a navigation may go to this address: only to the program's own pages.
bool is_own_page(const char* uri);

}  // namespace ruvo::platform::gtk
