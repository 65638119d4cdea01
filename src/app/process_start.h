#pragma once

namespace ruvo {

// Opens each of the standard descriptors 0, 1 and 2 that is closed on
// /dev/null, so that files and sockets opened later never get those numbers.
void reopen_closed_std_descriptors();

// Writing to a socket or pipe whose other end has gone must fail with an error
// instead of ending the process.
void ignore_sigpipe();

}  // namespace ruvo
