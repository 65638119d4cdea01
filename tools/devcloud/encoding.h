#pragma once
// Small text codecs the service needs: random identifiers, SHA-256,
// base64url, form bodies and HTML escaping.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace devcloud {

// 16 random bytes as 32 lower-case hex digits (ids, policies).
std::string random_id();
// 32 random bytes as unpadded base64url (tokens and codes).
std::string random_token();

std::string sha256_hex(std::string_view text);
std::string sha256_base64url(std::string_view text);  // PKCE S256
std::string base64url(std::string_view bytes);        // no padding

// application/x-www-form-urlencoded, both ways. Decoding keeps the first
// value of a name given twice; a malformed "%" escape is kept as it is.
std::multimap<std::string, std::string> form_decode(std::string_view body);
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

std::string html_escape(std::string_view text);

}  // namespace devcloud
