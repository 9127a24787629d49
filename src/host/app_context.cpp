/*
 * Gathers what the application needs before its first window: the identity, window table and
 * security policy from lib, and the page pack and web extension from bytes linked into the
 * executable. A pack that does not parse is the one error it reports.
 */
#include "host/app_context.hpp"

#include <cstdint>
#include <span>

#include "lib/startup.hpp"

// The pack of page files and the web extension, linked in by the build (see
// embedded_file.cpp.in).
extern "C" const std::uint8_t sorvantide_embedded_assets_begin[];
extern "C" const std::uint8_t sorvantide_embedded_assets_end[];
extern "C" const std::uint8_t sorvantide_embedded_web_extension_begin[];
extern "C" const std::uint8_t sorvantide_embedded_web_extension_end[];

namespace sorvantide::host {

std::variant<AppContext, std::string> build_app_context() {
  // Parsing indexes the linked bytes in place; they last as long as the process, so the pack's
  // spans stay valid after it is moved into the context.
  const std::span<const std::uint8_t> bytes(sorvantide_embedded_assets_begin, sorvantide_embedded_assets_end);
  auto parsed = AssetPack::parse(bytes);
  if (auto* error = std::get_if<std::string>(&parsed)) return "embedded pages: " + *error;
  AppContext context;
  context.identifier = lib::kAppIdentifier;
  context.product_name = lib::kProductName;
  context.windows = lib::default_window_configs();
  context.content_security_policy = lib::content_security_policy();
  context.assets = std::move(std::get<AssetPack>(parsed));
  context.web_extension = {sorvantide_embedded_web_extension_begin, sorvantide_embedded_web_extension_end};
  return context;
}

}  // namespace sorvantide::host
