#include "cloud/web_roots.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace ruvo::cloud {

namespace detail {
extern const unsigned char web_roots_pem_data[];
extern const std::size_t web_roots_pem_size;
}  // namespace detail

std::string_view web_roots_pem() {
    return {reinterpret_cast<const char*>(detail::web_roots_pem_data), detail::web_roots_pem_size};
}

namespace {

WebRoots build_web_roots() {
    WebRoots roots;
    const std::string_view pem = web_roots_pem();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    X509_STORE* store = X509_STORE_new();
    if (!bio || store == nullptr) {
        X509_STORE_free(store);
        roots.error = "out of memory";
        return roots;
    }
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, certificate) == 1) ++roots.count;
        X509_free(certificate);
    }
    ERR_clear_error();  // the end of the bundle reads as "no start line"
    if (roots.count == 0) {
        X509_STORE_free(store);
        roots.error = "no web root certificate could be read";
        return roots;
    }
    // Never freed: connections on other threads may hold it until the process ends.
    roots.store = store;
    return roots;
}

}  // namespace

const WebRoots& web_roots() {
    // Never destroyed: a detached thread may still be connecting while the process ends.
    static const WebRoots* roots = new WebRoots(build_web_roots());
    return *roots;
}

}  // namespace ruvo::cloud
