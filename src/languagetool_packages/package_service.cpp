/*
 * Turns the environment setting and any test wiring into a PackageService, then derives client
 * options and the redirect rule from it. The wiring must be set before from_settings runs, because
 * the service keeps its own copy of the route.
 */
#include "languagetool_packages/package_service.hpp"

#include <cstdlib>
#include <variant>

#include "util/url.hpp"

namespace sorvantide::languagetool_packages {

namespace {

util::TestRouteSlot test_route;

}  // namespace

void set_package_test_wiring(std::string ca_file, std::vector<std::string> connect_to) {
  test_route.set({std::move(ca_file), std::move(connect_to)});
}

PackageService PackageService::from_settings() {
  PackageService service;
  util::TestRoute route = test_route.get();
  service.test_ca_file = std::move(route.ca_file);
  service.test_connect_to = std::move(route.connect_to);
  // The host is lowercased because the redirect rule compares it exactly: "Mirror.Example" is
  // stored as "mirror.example". A value of only spaces and tabs, or an empty one, leaves the
  // default in place.
  if (const char* value = std::getenv(kPackageHostSetting); value != nullptr) {
    std::string host(value);
    for (auto& c : host) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (host.find_first_not_of(" \t") != std::string::npos) service.host = host;
  }
  return service;
}

util::HttpClientOptions PackageService::client_options(std::chrono::milliseconds connect,
                                                       std::chrono::milliseconds total) const {
  util::HttpClientOptions options;
  options.connect_timeout = connect;
  options.total_timeout = total;
  options.use_system_proxy = true;
  options.max_idle_connections = 1;
  options.ca_file = test_ca_file;
  options.connect_to = test_connect_to;
  return options;
}

util::RedirectRule PackageService::redirect_rule() const {
  // The host is copied into the lambda so the rule stays valid after the service is gone. An
  // address that does not parse is refused.
  return util::RedirectRule{[host = host](const std::string& target) {
                              auto parsed = util::parse_absolute_url(target);
                              const auto* url = std::get_if<util::ParsedUrl>(&parsed);
                              return url != nullptr && url->scheme == "https" && url->host == host;
                            },
                            10};
}

}  // namespace sorvantide::languagetool_packages
