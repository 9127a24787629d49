#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "util/url.hpp"
#include "lib/utility_commands.hpp"

namespace sorvantide::lib {
namespace {

class OpenExternalUrl : public ::testing::Test {
 protected:
  OpenExternalUrl() : app(default_window_configs()) {
    register_utility_commands(table, DesktopServices{
                                         [this]() -> std::variant<bool, std::string> {
                                           if (motion_error) return std::string("no settings");
                                           return reduce;
                                         },
                                         [this](const std::string& url) -> MaybeError {
                                           launched.push_back(url);
                                           return launch_error;
                                         }});
  }

  std::pair<bool, std::string> call(const std::string& name, Json args) {
    Dispatcher dispatcher(table, app);
    const CommandOutcome outcome = invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.handled) << name;
    return {outcome.ok, outcome.body()};
  }

  CommandTable table;
  testing::FakeApp app;
  std::vector<std::string> launched;
  MaybeError launch_error;
  bool reduce = false;
  bool motion_error = false;
};

TEST_F(OpenExternalUrl, AcceptsWebAddressesAndPassesTheNormalisedForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.com", "https://example.com/"},
      {"HTTPS://Example.COM", "https://example.com/"},
      {"http://example.com:80/a/./b/../c", "http://example.com/a/c"},
      {"https://example.com:443/x?q=a b#frag ment", "https://example.com/x?q=a%20b#frag%20ment"},
      {"https://example.com:8443/docs", "https://example.com:8443/docs"},
      {"  https://example.com/path with space  ", "https://example.com/path%20with%20space"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"https:example.com", "https://example.com/"},
      {"https://@host.example/", "https://host.example/"},
      {"https://example.com./", "https://example.com./"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[0:0:0:0:0:ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://3232235521/", "http://192.168.0.1/"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"https://EXAMPLE.com", "https://example.com/"},
      {"https://example.com/\"><script>", "https://example.com/%22%3E%3Cscript%3E"},
  };
  for (const auto& [input, normalised] : cases) {
    SCOPED_TRACE(input);
    launched.clear();
    EXPECT_EQ(call("open_external_url", {{"url", input}}), std::make_pair(true, std::string("null")));
    EXPECT_EQ(launched, std::vector<std::string>{normalised});
  }
}

TEST_F(OpenExternalUrl, RefusesWithTheRightCodeAndLaunchesNothing) {
  struct Case {
    std::string url;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "invalid_url", "Invalid URL '': relative URL without a base"},
      {"/relative/path", "invalid_url", "Invalid URL '/relative/path': relative URL without a base"},
      {"example.com/page", "invalid_url", "Invalid URL 'example.com/page': relative URL without a base"},
      {"https://", "invalid_url", "Invalid URL 'https://': empty host"},
      {"http://exa mple.com", "invalid_url", "Invalid URL 'http://exa mple.com': invalid domain character"},
      {"http://example.com:99999", "invalid_url", "Invalid URL 'http://example.com:99999': invalid port number"},
      {"http://[:::::::::]/", "invalid_url", "Invalid URL 'http://[:::::::::]/': invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid_url", "Invalid URL 'http://[1:2:3:4:5:6:7:8:9]/': invalid IPv6 address"},
      {"http://[::1.2.3]/", "invalid_url", "Invalid URL 'http://[::1.2.3]/': invalid IPv6 address"},
      {"http://[1::2::3]/", "invalid_url", "Invalid URL 'http://[1::2::3]/': invalid IPv6 address"},
      {"https://xn--zz.com", "invalid_url", "Invalid URL 'https://xn--zz.com': invalid international domain name"},
      {"https://a..b", "invalid_url", "Invalid URL 'https://a..b': empty label in host"},
      {"https://1.2.3.4.5/", "invalid_url", "Invalid URL 'https://1.2.3.4.5/': invalid IPv4 address"},
      {"https://256.1.1.1/", "invalid_url", "Invalid URL 'https://256.1.1.1/': invalid IPv4 address"},
      {"https://user:pw@host.example/", "invalid_url",
       "Invalid URL 'https://user:pw@host.example/': web addresses with a user name or password are not opened"},
      {"https://user:pw%40good.com@evil.com", "invalid_url",
       "Invalid URL 'https://user:pw%40good.com@evil.com': web addresses with a user name or password are not opened"},
      {"ftp://files.example.com", "invalid_scheme", "Unsupported URL scheme 'ftp'"},
      {"mailto:someone@example.com", "invalid_scheme", "Unsupported URL scheme 'mailto'"},
      {"JavaScript:alert(1)", "invalid_scheme", "Unsupported URL scheme 'javascript'"},
      {"file:///etc/passwd", "invalid_scheme", "Unsupported URL scheme 'file'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto [ok, body] = call("open_external_url", {{"url", c.url}});
    EXPECT_FALSE(ok);
    const Json error = Json::parse(body);
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["message"], c.message);
    EXPECT_TRUE(error["status"].is_null());
    EXPECT_EQ(error["retryable"], false);
  }
  EXPECT_TRUE(launched.empty());
}

TEST_F(OpenExternalUrl, LaunchFailureAndMissingArgument) {
  launch_error = "no browser";
  const Json error = Json::parse(call("open_external_url", {{"url", "https://example.com"}}).second);
  EXPECT_EQ(error["code"], "launch_failed");
  EXPECT_EQ(error["message"], "Failed to open URL: no browser");

  launched.clear();
  const auto [ok, body] = call("open_external_url", Json::object());
  EXPECT_FALSE(ok);
  EXPECT_EQ(body, R"("invalid args `url` for command `open_external_url`: command open_external_url missing required key url")")
      << "a missing key is the dispatcher's plain message, not a CommandError";
  EXPECT_TRUE(launched.empty());
}

TEST_F(OpenExternalUrl, MotionPreferenceIsReadAtEveryCall) {
  reduce = true;
  EXPECT_EQ(call("get_motion_preference", Json::object()), std::make_pair(true, std::string("true")));
  reduce = false;
  EXPECT_EQ(call("get_motion_preference", Json::object()), std::make_pair(true, std::string("false")));
  motion_error = true;
  EXPECT_EQ(call("get_motion_preference", Json::object()),
            std::make_pair(false, std::string("\"Could not read the desktop animation preference: no settings\"")));
}

}  // namespace
}  // namespace sorvantide::lib
