#pragma once
// The capture API: create a capture record, upload its file to the target
// the answer names, finish the record, delete it. Every call is a blocking
// request with an agent of its own; nothing is kept or retried.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "cloud/api_error.h"
#include "cloud/limits.h"
#include "cloud/outcome.h"
#include "cloud/started.h"

namespace ruvo::cloud {

// "{api_base_url}/captures/" + the id with every "#" written as "%23";
// nothing else in the id is changed.
std::string capture_url(std::string_view api_base_url, std::string_view id);

// POST {api_base_url}/captures with the body written compactly, members in
// ascending byte order of their names; the answer is read as Started.
Outcome<Started, ApiError> create_capture(std::string_view api_base_url, std::string_view access_token,
                                          nlohmann::json body, const Limits& limits = {});

// Posts the file to the upload target as multipart/form-data under
// limits.upload. Never Unauthorized: every failure is Failed.
Outcome<void, ApiError> upload_file(const Upload& upload, std::string_view bytes, const Limits& limits = {});

// PUT / DELETE of capture_url(id), no body; the answer's body is not read.
Outcome<void, ApiError> finish_capture(std::string_view api_base_url, std::string_view access_token,
                                       std::string_view id, const Limits& limits = {});
Outcome<void, ApiError> delete_capture(std::string_view api_base_url, std::string_view access_token,
                                       std::string_view id, const Limits& limits = {});

// The pieces of upload_file, for its callers' tests.
// "ruvo-" followed by 32 lower-case hex digits of a random version-4 UUID.
std::string upload_boundary();
// The form fields in key order, then the part "file" (filename "capture")
// with the media type of the "Content-Type" field, else "image/png".
// multipart_body is head, the file's bytes, tail.
std::string multipart_head(const Upload& upload, std::string_view boundary);
std::string multipart_tail(std::string_view boundary);
std::string multipart_body(const Upload& upload, std::string_view boundary, std::string_view bytes);

}  // namespace ruvo::cloud
