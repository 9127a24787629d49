#pragma once
// The one HTTP client of the core (libcurl underneath). A client keeps a small pool of
// connections and may be shared between threads; each request runs on the calling
// thread. Redirects are never followed by the library: `send_following_redirects` takes
// them one hop at a time and asks the caller about each target. TLS peers are always
// verified.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sorvantide::util {

struct HttpClientOptions {
  // Whole request, from connecting to the last body byte; 0 = none.
  std::chrono::milliseconds total_timeout{0};
  // Connecting alone; 0 = the library's default.
  std::chrono::milliseconds connect_timeout{0};
  // false: no explicit proxy and none from the environment (loopback peers).
  bool use_system_proxy = true;
  // Connections kept open for reuse.
  std::size_t max_idle_connections = 4;
  // A pooled connection unused for longer is closed instead of reused; 0 = the library's default.
  std::chrono::seconds max_idle_age{0};
  // TCP keep-alive probes after this much silence on an open connection; 0 = none.
  std::chrono::seconds tcp_keepalive{0};
  // The User-Agent header of every request; empty = none.
  std::string user_agent;
  // Refuse every scheme but https (requests that carry secrets).
  bool https_only = false;
  // A PEM file of certificate authorities to trust in place of the system's. Certificates
  // are always checked; tests pass the authority they made here.
  std::string ca_file;
  // Entries "host:port:connect-host:connect-port": a request to host:port connects to the
  // other address while TLS still checks host's certificate. Set only by test wiring,
  // to reach a stand-in server on loopback under a real service's name.
  std::vector<std::string> connect_to;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What arrived before the body: the status, the headers as received and, for a redirect
// with a Location, the absolute address it points to.
struct HttpResponseHead {
  long status = 0;
  HttpHeaders headers;
  std::string redirect_url;

  // The first header of that name (compared without regard to case), nullopt when absent.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is handed over as it arrives instead of being collected;
  // returning false stops the transfer (the request then fails as cancelled).
  std::function<bool(std::string_view chunk)> on_body;
  // When set, called once the headers of the answer are in, before its first body byte;
  // returning false stops the transfer (the request then fails as cancelled).
  std::function<bool(const HttpResponseHead& head)> on_head;
  // Set from another thread to stop the request; it then fails as cancelled (the flag is
  // looked at several times a second while the request waits).
  const std::atomic<bool>* cancel = nullptr;
  // A collected body larger than this fails the request as TooLarge; 0 = no limit.
  std::size_t max_body_bytes = 0;
};

struct HttpResponse : HttpResponseHead {
  std::string body;  // empty when the request streamed it
};

// InvalidRequest: the request could not be built (a malformed address, a scheme the
// client refuses, a header with a line break); nothing was sent.
enum class HttpErrorKind { Timeout, Connect, Cancelled, TooLarge, InvalidRequest, Other };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Other;
  std::string message;  // the library's description
  // The status line had arrived when the failure happened (the body was being read).
  bool after_headers = false;
};

using HttpResult = std::variant<HttpResponse, HttpError>;

class HttpClient {
 public:
  // Fails (std::runtime_error with the library's text) when the library cannot start.
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResult send(const HttpRequest& request);

 private:
  struct Pool;
  HttpClientOptions options_;
  std::unique_ptr<Pool> pool_;
};

// Which redirects a caller accepts: `accept` sees the absolute target of each one.
struct RedirectRule {
  std::function<bool(const std::string& target)> accept;
  int max_hops = 10;
};

// Sends the request and follows redirects (301, 302, 303, 307, 308 with a Location) one
// at a time while the rule accepts the target and hops remain; otherwise the redirect
// answer itself is the result. The callbacks of the request see only the final answer.
HttpResult send_following_redirects(HttpClient& client, HttpRequest request, const RedirectRule& rule);

// "application/x-www-form-urlencoded" body of the fields in the given order: letters,
// digits and "*-._" kept, a blank as "+", every other byte as %XX.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);
// One name or value in that encoding (also what a query value takes).
std::string form_urlencode_value(std::string_view text);

// The standard reason phrase of a status code ("Bad Request"), nullopt for codes without one.
std::optional<std::string_view> http_reason_phrase(long status);

// Where the end-to-end harness's stand-in for a service is reached: the authority that
// signed it and "host:port:connect-host:connect-port" entries that reach it on loopback
// under the service's own name. Set once by the host's automation start-up and read when
// a module builds its settings; production never sets it.
struct TestRoute {
  std::string ca_file;
  std::vector<std::string> connect_to;
};

class TestRouteSlot {
 public:
  void set(TestRoute route) {
    std::lock_guard lock(mutex_);
    route_ = std::move(route);
  }
  TestRoute get() const {
    std::lock_guard lock(mutex_);
    return route_;
  }

 private:
  mutable std::mutex mutex_;
  TestRoute route_;
};

}  // namespace sorvantide::util
