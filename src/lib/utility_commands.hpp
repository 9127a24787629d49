#pragma once
// get_motion_preference and open_external_url. The desktop facilities they use are
// injected so the commands can be tested without a desktop.
#include <functional>
#include <string>
#include <variant>

#include "lib/command.hpp"

namespace sorvantide::lib {

struct DesktopServices {
  // true when the user asked for fewer animations; an error text when unreadable.
  std::function<std::variant<bool, std::string>()> reduce_motion;
  // Starts the default browser on a normalised http(s) address.
  std::function<MaybeError(const std::string& url)> open_url;
  // Shows a folder in the file manager, selecting `item` (a file in it) where possible.
  std::function<MaybeError(const std::string& folder, const std::string& item)> show_in_folder;
};

void register_utility_commands(CommandTable& table, DesktopServices services);

// open_external_url's rule: an http(s) address without user name or password, handed
// normalised to `open`. The CommandError (invalid_url, invalid_scheme, launch_failed)
// or nullopt.
std::optional<CommandError> open_external_url(const std::string& url,
                                              const std::function<MaybeError(const std::string&)>& open);

}  // namespace sorvantide::lib
