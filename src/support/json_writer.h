#pragma once
// Pieces for writing JSON text the way serde_json writes it.
#include <string>
#include <string_view>

namespace ruvo {

// Appends `utf8` as a JSON string: the quotation mark and the backslash get a
// backslash, the control characters U+0000-U+001F become \b \t \n \f \r or
// \u00XX (lower-case hex); everything else (U+007F, "/", non-ASCII) is copied
// as it is.
void append_json_string(std::string& out, std::string_view utf8);

// A finite float in the shortest form that reads back to the same value, as
// serde_json writes it: "1.0", "1.5", "0.001", "1e300", "1.5e-7", "-0.0".
// Plain notation up to 16 digits before the point and 4 zeros after it,
// exponent notation beyond. Not finite: "NaN", "inf", "-inf".
std::string format_json_float(double value);

}  // namespace ruvo
