#pragma once
// The one HTTP client of the core (libcurl underneath). A client keeps a small pool of
// connections and may be shared between threads; each request runs on the calling
// thread. Redirects are never followed here: a caller that accepts them checks each
// target itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
  // Certificate authorities to trust instead of the system's (a PEM file). Empty: the
  // system's roots. Certificates are always verified either way; only tests that run an
  // HTTPS peer with a CA of their own set this.
  std::string ca_file;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is handed over as it arrives instead of being collected;
  // returning false stops the transfer (the request then fails as cancelled).
  std::function<bool(std::string_view chunk)> on_body;
  // When set, called once the final response's headers are in, before any body byte:
  // the status and the announced Content-Length (nullopt when there is none). Returning
  // false stops the transfer (the request then fails as cancelled).
  std::function<bool(long status, std::optional<std::uint64_t> content_length)> on_headers;
};

struct HttpResponse {
  long status = 0;
  std::string body;  // empty when the request streamed it
};

enum class HttpErrorKind { Timeout, Connect, Cancelled, Other };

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

// "application/x-www-form-urlencoded" body of the fields in the given order: letters,
// digits and "*-._" kept, a blank as "+", every other byte as %XX.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields);
// One name or value in that encoding (also what a query value takes).
std::string form_urlencode_value(std::string_view text);

// The standard reason phrase of a status code ("Bad Request"), nullopt for codes without one.
std::optional<std::string_view> http_reason_phrase(long status);

}  // namespace sorvantide::util
