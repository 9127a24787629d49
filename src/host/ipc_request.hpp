#pragma once
// Reading the command name out of an IPC request's address.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorvantide::host {

// "sorvantide-ipc://localhost/<percent-encoded name>" gives the decoded name; nullopt
// for any other address (another host, an empty or a nested path, bad escapes).
std::optional<std::string> command_name_from_uri(std::string_view uri);

// The request header in which the page's bridge names each call.
inline constexpr const char* kCallHeader = "X-Sorvantide-Call";

// The call name from that header's value: 1 to 64 letters, digits, '-' or '_'. nullopt
// when the header is missing (nullptr) or malformed; such calls are answered with
// plain bodies.
std::optional<std::string> call_name_from_header(const char* value);

// IPC requests received and not yet finalised: what the end-to-end suite watches to see
// that every request is let go once answered.
std::size_t live_ipc_requests();

}  // namespace sorvantide::host
