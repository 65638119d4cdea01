#pragma once
// Telling the main window what changed, and the notice it shows.
#include <string>
#include <string_view>

#include "app/app.h"
#include "support/result.h"

namespace ruvo {

inline constexpr std::string_view STATE_CHANGED = "state-changed";

// Builds the View and sends its JSON to every page as "state-changed". The
// caller must hold none of the store, notice, session and account-problem locks.
void emit_state_changed(App& app);

// Replaces the current notice ("info", "problem" or "permission"). Sends no
// event: the caller broadcasts when the page has to see it at once.
void set_notice(App& app, std::string kind, std::string text);

// Command get_view: the View's JSON text. Changes nothing, sends nothing.
std::string get_view(App& app);

// Command dismiss_notice: clears the notice and broadcasts. Never fails.
Status dismiss_notice(App& app);

}  // namespace ruvo
