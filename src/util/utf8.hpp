#pragma once
// Text that came from outside (sockets, window titles) read as UTF-8.
#include <string>
#include <string_view>

namespace sorvantide::util {

// `bytes` with each ill-formed sequence replaced by U+FFFD (one replacement per
// maximal invalid subpart, as browsers and Rust's lossy reader do).
std::string lossy_utf8(std::string_view bytes);

}  // namespace sorvantide::util
