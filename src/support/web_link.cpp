#include "support/web_link.h"

#include <cctype>
#include <string>

namespace ruvo {

bool is_web_link(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return scheme == "http" || scheme == "https";
}

}  // namespace ruvo
