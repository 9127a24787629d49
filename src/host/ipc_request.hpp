#pragma once
// Reading the command name out of an IPC request's address.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/json.hpp"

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

// A command may send one long text argument as the raw request body instead of inside
// the JSON (docs/ipc.md, "A text argument"): the header `kTextArgumentHeader` names the
// argument, `kArgumentsHeader` holds the other arguments as percent-encoded JSON.
inline constexpr const char* kTextArgumentHeader = "X-Sorvantide-Text-Argument";
inline constexpr const char* kArgumentsHeader = "X-Sorvantide-Arguments";
// The text's length in bytes, as the page declares it: room for the body is made once.
inline constexpr const char* kTextLengthHeader = "X-Sorvantide-Text-Length";

// The declared length: a decimal number of at most 15 digits; 0 when missing or malformed.
std::size_t declared_length(const char* value);

// The argument object of such a request, the body moved into it (never copied) under
// the named key; the reason when the request is malformed (a bad name or escape, other
// arguments that are not a JSON object or that hold the key, a body that is not UTF-8).
std::variant<Json, std::string> arguments_with_text(const char* text_argument, const char* arguments,
                                                    std::string&& body);

// IPC requests received and not yet finalised: what the end-to-end suite watches to see
// that every request is let go once answered.
std::size_t live_ipc_requests();

}  // namespace sorvantide::host
