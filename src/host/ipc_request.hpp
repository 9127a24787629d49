#pragma once
// Reading the command name out of an IPC request's address.
#include <optional>
#include <string>
#include <string_view>

namespace sorvantide::host {

// "sorvantide-ipc://localhost/<percent-encoded name>" gives the decoded name; nullopt
// for any other address (another host, an empty or a nested path, bad escapes).
std::optional<std::string> command_name_from_uri(std::string_view uri);

}  // namespace sorvantide::host
