#pragma once
#include <cstdint>
#include <string>

namespace ruvo {

// Fixed settings of the build: the program reads no environment or
// configuration of its own. Tests construct their own.
struct Settings {
    std::string api_base_url;
    std::string sign_in_base_url;
    std::string client_id;
    std::string redirect_uri;
    std::uint16_t callback_port = 47821;
    std::string dashboard_url;
    std::string screencapture_path;
    std::string avconvert_path;
};

// The values this build was configured with.
Settings build_settings();

}  // namespace ruvo
