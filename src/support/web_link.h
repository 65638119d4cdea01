#pragma once
// Links that come from outside the program (the cloud's share links, the list
// of captures, the dashboard setting) go to the desktop's opener only when they
// are web addresses: a file: or custom-scheme link would start whatever handler
// the desktop has for it.
#include <string_view>

namespace ruvo {

inline constexpr std::string_view NOT_A_WEB_LINK = "Only web links (http or https) are opened.";

// True when the address's scheme is http or https (in any letter case).
bool is_web_link(std::string_view url);

}  // namespace ruvo
