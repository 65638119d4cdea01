#pragma once
#include "app/app.h"

namespace ruvo {

// Runs once on the main thread when the event loop starts: loads the state,
// creates AppState, builds the tray, registers the shortcuts and starts the
// session check. An error stops the program.
Status setup(App& app);

}  // namespace ruvo
