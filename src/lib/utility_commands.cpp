/*
 * Gives the main page two commands that reach the desktop: reading the animation preference and
 * opening a web address. The desktop functions are passed in, and the handlers only check, call
 * them and translate the outcome. An address must pass the parser, the scheme test and the
 * credentials test, in that order, before the opener is called. Errors leave the handlers as
 * CommandFailure.
 */
#include "lib/utility_commands.hpp"

#include "util/url.hpp"

namespace sorvantide::lib {
namespace {

CommandError url_error(std::string code, std::string message) {
  return CommandError{std::move(code), std::move(message), std::nullopt, false};
}

}  // namespace

std::optional<CommandError> open_external_url(const std::string& url,
                                              const std::function<MaybeError(const std::string&)>& open) {
  auto parsed = util::parse_absolute_url(url);
  if (auto* error = std::get_if<util::UrlError>(&parsed)) {
    return url_error("invalid_url", "Invalid URL '" + url + "': " + error->message);
  }
  const auto& ok = std::get<util::ParsedUrl>(parsed);
  if (ok.scheme != "http" && ok.scheme != "https") {
    return url_error("invalid_scheme", "Unsupported URL scheme '" + ok.scheme + "'");
  }
  // A name and password before the host can disguise where the address leads
  // ("https://good.example%40@evil.example/"); such addresses are not opened.
  if (!ok.username.empty() || !ok.password.empty()) {
    return url_error("invalid_url", "Invalid URL '" + url + "': web addresses with a user name or password are not opened");
  }
  // The opener gets the normalised text and not the caller's spelling, so what was checked is what
  // is opened.
  if (auto error = open(ok.serialized)) return url_error("launch_failed", "Failed to open URL: " + *error);
  return std::nullopt;
}

void register_utility_commands(CommandTable& table, DesktopServices services) {
  // The handler copies the function it needs, because `services` is gone once registration
  // returns.
  table.add({"get_motion_preference", CommandKind::Sync, {kMainLabel},
             [read = services.reduce_motion](const CommandArgs&, AppHandle&) -> CommandResult {
               auto preference = read();
               // The reader returns either an error text or a bool, and only the bool reaches the
               // page as a value.
               if (auto* error = std::get_if<std::string>(&preference)) {
                 throw CommandFailure("Could not read the desktop animation preference: " + *error);
               }
               return OrderedJson(std::get<bool>(preference));
             }});

  table.add({"open_external_url", CommandKind::Sync, {kMainLabel},
             [open = services.open_url](const CommandArgs& args, AppHandle&) -> CommandResult {
               const auto url = args.get<std::string>("url");
               if (auto error = open_external_url(url, open)) throw CommandFailure(*error);
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::lib
