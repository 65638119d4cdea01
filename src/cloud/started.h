#pragma once
// The capture API's answer to creating a capture, and the upload targets in it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace ruvo::cloud {

// Where a file goes: posted to `url` exactly as given (never with an
// Authorization header), the form `fields` first, in ascending byte order
// of their keys. The field "Content-Type" also names the file's media type.
struct Upload {
    std::string url;
    std::map<std::string, std::string> fields;
};

struct Started {
    std::string id;         // the capture's id in the cloud
    std::string url;        // its share link
    std::string image_url;  // "imageUrl": a picture of it
    Upload upload;          // the target of the captured file
    std::optional<Upload> poster_upload;  // "posterUpload": a video's poster target
};

// Reads a create answer strictly. The error text is the reader's message,
// e.g. "missing field `imageUrl` at line 1 column 80".
Result<Started> read_started(std::string_view json);

}  // namespace ruvo::cloud
