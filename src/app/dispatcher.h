#pragma once
#include "app/app.h"
#include "platform/platform.h"

namespace ruvo {

// The one door through which the pages call the program. Returns false, having
// answered nothing, for a name that matches no command; otherwise answers the
// call exactly once (sync commands before returning, async ones from a task).
bool invoke_handler(App& app, platform::Call call);

}  // namespace ruvo
