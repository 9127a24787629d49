/*
 * Builds the process's shared HTTP client on first use and turns transport failures into
 * network_error command errors. One mutex guards both the client pointer and the CA file path. The
 * path is read only while the client is being built, so it has to be set before the first call
 * that asks for the client.
 */
#include "ai/ai_client.hpp"

#include <mutex>
#include <stdexcept>

namespace sorvantide::ai {

using namespace std::chrono_literals;

util::HttpClientOptions ai_client_options() {
  util::HttpClientOptions options;
  options.connect_timeout = 15s;
  options.total_timeout = 180s;
  options.max_idle_age = 90s;
  options.tcp_keepalive = 60s;
  options.user_agent = "Sorvantide";
  options.https_only = true;
  return options;
}

namespace {

// Made on first use, so it is ready whatever order static objects are initialised in.
std::mutex& client_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& test_ca_file() {
  static std::string path;
  return path;
}

}  // namespace

void trust_only_ca_file(std::string path) {
  std::lock_guard lock(client_mutex());
  test_ca_file() = std::move(path);
}

std::shared_ptr<util::HttpClient> shared_ai_client() {
  static std::shared_ptr<util::HttpClient> client;
  std::lock_guard lock(client_mutex());
  if (!client) {
    // A failed construction leaves the pointer null, so the next call tries again. The empty
    // address keeps the message to the exception's own text.
    try {
      auto options = ai_client_options();
      options.ca_file = test_ca_file();
      client = std::make_shared<util::HttpClient>(options);
    } catch (const std::exception& error) {
      throw lib::CommandFailure(from_transport_failure({util::HttpErrorKind::Other, error.what()}, ""));
    }
  }
  return client;
}

lib::CommandError from_transport_failure(const util::HttpError& failure, std::string_view url) {
  bool retryable = false;
  switch (failure.kind) {
    case util::HttpErrorKind::Timeout:
    case util::HttpErrorKind::Connect:
      retryable = true;
      break;
    case util::HttpErrorKind::Other:
      retryable = !failure.after_headers;  // sending failed; reading an answer did not
      break;
    case util::HttpErrorKind::Cancelled:
    case util::HttpErrorKind::TooLarge:
    case util::HttpErrorKind::InvalidRequest:
      break;
  }
  std::string message = url.empty() ? failure.message : "request to " + std::string(url) + " failed: " + failure.message;
  return lib::CommandError{"network_error", std::move(message), std::nullopt, retryable};
}

}  // namespace sorvantide::ai
