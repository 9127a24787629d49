#pragma once
// What the application knows before its first window opens: its identity, window
// table, content security policy and the embedded page files.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/asset_pack.hpp"
#include "lib/app.hpp"

namespace sorvantide::host {

inline constexpr const char* kPageOrigin = "sorvantide://localhost";
inline constexpr const char* kPageScheme = "sorvantide";
inline constexpr const char* kIpcScheme = "sorvantide-ipc";

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::vector<lib::WindowConfig> windows;
  std::string content_security_policy;
  AssetPack assets;
  // The built web-process extension (see web_extension/), written out at start.
  std::span<const std::uint8_t> web_extension;
};

// Builds the context from the pages and the extension embedded in this executable; an error text when
// the embedded pack is damaged.
std::variant<AppContext, std::string> build_app_context();

}  // namespace sorvantide::host
