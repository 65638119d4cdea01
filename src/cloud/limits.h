#pragma once
// Time limits, the redirect limit and the answer sizes of every request the
// program makes.
#include <chrono>
#include <cstddef>

namespace ruvo::cloud {

using Millis = std::chrono::milliseconds;

inline constexpr Millis REQUEST_TIMEOUT{20'000};  // a whole request, redirects and answer included
inline constexpr Millis UPLOAD_TIMEOUT{180'000};  // a whole upload_file
inline constexpr Millis CONNECT_TIMEOUT{30'000};  // establishing one connection
inline constexpr int MAX_REDIRECTS = 5;

// The longest answer body a request reads. Token and capture answers are a
// few hundred bytes; the account's watermark may carry a 3 MiB logo and a
// 4 MiB stamp written in base64 (about 5.4 MiB), so its answer gets more.
inline constexpr std::size_t MAX_ANSWER_BYTES = std::size_t{1} << 20;             // 1 MiB
inline constexpr std::size_t MAX_WATERMARK_ANSWER_BYTES = std::size_t{12} << 20;  // 12 MiB

// The limits a request runs under. The program always uses the defaults;
// tests shorten them so that a silent server does not hold them for 20 s.
struct Limits {
    Millis request = REQUEST_TIMEOUT;
    Millis upload = UPLOAD_TIMEOUT;
    Millis connect = CONNECT_TIMEOUT;
};

}  // namespace ruvo::cloud
