#pragma once
// The maker's package download service: its host (a setting), the address layout under
// it, the HTTP client every catalog and archive request goes through, and the redirect
// rule (https on the same host only, a bounded number of hops).
#include <string>

#include "util/http_client.hpp"

namespace sorvantide::languagetool_packages {

inline constexpr const char* kDefaultPackageHost = "packages.sorvantide.com";
// The environment setting that names another package host (a mirror, a staging service).
inline constexpr const char* kPackageHostSetting = "SORVANTIDE_LT_PACKAGE_HOST";
inline constexpr const char* kCatalogPath = "/sorvantide/languagetool/index.json";

struct PackageService {
  // Host name only, lower-case; every catalog and archive address must name it.
  std::string host = kDefaultPackageHost;
  // Test wiring only (see util::HttpClientOptions): a test CA and loopback routing. The
  // host rules stay those of production.
  std::string test_ca_file;
  std::vector<std::string> test_connect_to;

  // The configured host: the setting when it is set and not blank, else the default.
  static PackageService from_settings();

  std::string catalog_url() const { return "https://" + host + kCatalogPath; }
  util::HttpClientOptions client_options(std::chrono::milliseconds connect, std::chrono::milliseconds total) const;
  // A redirect is followed only to https on exactly this host.
  util::RedirectRule redirect_rule() const;
};

// The end-to-end harness's wiring (a test CA, loopback routing), applied by
// from_settings(). Only the host's automation start-up calls it; production never does.
void set_package_test_wiring(std::string ca_file, std::vector<std::string> connect_to);

}  // namespace sorvantide::languagetool_packages
