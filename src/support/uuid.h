#pragma once
// Random version-4 UUIDs in their 36-character text form.
#include <array>
#include <cstdint>
#include <string>

namespace ruvo {

// 16 bytes from the system's entropy source, with the version and variant bits
// of a version-4 UUID, as lower-case hex in groups of 8, 4, 4, 4 and 12.
std::string uuid_v4();

// The same from given bytes (the version and variant bits are set here).
std::string uuid_v4_from_bytes(std::array<std::uint8_t, 16> bytes);

}  // namespace ruvo
