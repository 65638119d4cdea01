#pragma once
// The editor page's answers to a running annotation.
#include <optional>

#include "app/app.h"
#include "capture/pending.h"
#include "platform/platform.h"

namespace ruvo {

// Hands the answer (the edited PNG, or none for cancelled) to the capture
// thread that waits for it. A late or repeated answer finds the slot empty and
// changes nothing.
void finish_edit(App& app, std::optional<Png> answer);

// Command bodies of the editor page.
Result<Png> editor_picture(App& app);
Status editor_done(App& app, const platform::Body& body);
void editor_cancelled(App& app);

}  // namespace ruvo
