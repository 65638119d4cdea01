#pragma once
// Writing JSON text by hand, for the two layouts that must come out byte for
// byte: state.json and the View.
#include <string>
#include <string_view>

namespace ruvo {

// Appends `text` as a JSON string: only the quotation mark, the backslash and
// the control characters below U+0020 are escaped (\b \f \n \r \t, the others as
// \u00xx in lower case); everything else, non-ASCII and "/" included, is copied.
void append_json_string(std::string& out, std::string_view text);

}  // namespace ruvo
