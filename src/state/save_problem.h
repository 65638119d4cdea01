#pragma once
// Telling the user that state.json could not be written: the change stays in
// memory, but quitting now would lose it, so the window says so.
#include <string>
#include <string_view>

#include "app/app.h"

namespace ruvo {

inline constexpr std::string_view CAPTURES_NOT_SAVED = "Your recent captures could not be saved: ";
inline constexpr std::string_view SETTINGS_NOT_SAVED = "Your settings could not be saved: ";

// Sets the problem notice: the sentence followed by the file system's reason.
// Sends no event. The caller holds neither the store nor the notice lock.
void set_save_problem(App& app, std::string_view sentence, const std::string& reason);

}  // namespace ruvo
