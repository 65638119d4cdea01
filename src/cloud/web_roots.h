#pragma once
// The public web roots every TLS connection is checked against: carried inside
// the program as PEM text, parsed once into one certificate store that all
// connections share (read only) for the rest of the run.
#include <cstddef>
#include <string>
#include <string_view>

// OpenSSL's certificate store, without its headers.
struct x509_store_st;

namespace ruvo::cloud {

// The PEM bundle of web roots the agent trusts.
std::string_view web_roots_pem();

struct WebRoots {
    x509_store_st* store = nullptr;  // null when no certificate could be read
    std::size_t count = 0;           // certificates in the store
    std::string error;               // why the store is missing, else empty
};

// Built on the first call (at most once, also when threads race for it).
const WebRoots& web_roots();

}  // namespace ruvo::cloud
