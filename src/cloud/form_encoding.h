#pragma once
// application/x-www-form-urlencoded as the WHATWG URL Standard serialises
// it: ASCII letters, digits and "*-._" stay, a space becomes "+", every other
// byte becomes "%XX" (upper-case hex); names and values joined by "=", pairs
// by "&", in order.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo::cloud {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

std::string form_urlencode_component(std::string_view text);
std::string form_urlencode(const FormPairs& pairs);

}  // namespace ruvo::cloud
