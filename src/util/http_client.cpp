/*
 * Performs blocking HTTP requests through libcurl, and builds form bodies and status texts.
 * HttpClient::send takes an easy handle from the pool, sets its options from the client and the
 * request, runs it and turns the outcome into a response or an HttpError. Meanwhile on_header,
 * on_data and on_progress share one Transfer: they fill the response, call the caller's callbacks
 * and mark why they stopped a transfer. send itself follows no redirect; send_following_redirects
 * calls it once per hop, as far as its RedirectRule allows.
 */
#include "util/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace sorvantide::util {
namespace {

void global_init_once() {
  static std::once_flag once;
  // The library must be initialised once before its first handle is made, even when several
  // threads build clients at the same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, reached by the callbacks through their user pointer. It lives on send()'s
// stack, so it is valid just while that call runs.
struct Transfer {
  const HttpRequest* request;
  HttpResponse* response;
  CURL* handle = nullptr;
  // Set when on_head, on_body or the cancel flag ends the transfer; send() turns it into
  // Cancelled.
  bool stopped_by_caller = false;
  bool head_delivered = false;
  bool too_large = false;
};

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string trim_header_value(std::string_view value) {
  const auto first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = value.find_last_not_of(" \t\r\n");
  return std::string(value.substr(first, last - first + 1));
}

// The absolute form of a Location relative to the address that answered with it.
std::string resolve_location(const std::string& base, const std::string& location) {
  CURLU* url = curl_url();
  if (url == nullptr) return {};
  std::string resolved;
  // Setting a relative address on a handle that already holds one resolves it against the first:
  // "/new" over a base with the path "/a/b" keeps the host and gives the path "/new". On failure
  // the result stays empty, which the redirect code takes as nothing to follow.
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) resolved = text;
    curl_free(text);
  }
  curl_url_cleanup(url);
  return resolved;
}

bool is_redirect_status(long status) {
  // Other 3xx codes, such as 300 and 304, count as final answers.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Collects the header block; a new status line (an interim 1xx answer before the final
// one) starts it afresh. At the blank line that ends a final block the head is complete.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  HttpResponse& response = *transfer->response;
  if (line.rfind("HTTP/", 0) == 0) {
    response.headers.clear();
    response.redirect_url.clear();
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    if (status < 200) return length;
    if (is_redirect_status(status)) {
      if (auto location = response.header("Location")) {
        response.redirect_url = resolve_location(transfer->request->url, *location);
      }
    }
    transfer->head_delivered = true;
    if (transfer->request->on_head && !transfer->request->on_head(response)) {
      transfer->stopped_by_caller = true;
      // Taking fewer bytes than were offered makes curl abort the transfer, and curl_easy_perform
      // then returns an error.
      return 0;
    }
    return length;
  }
  // Splits at the first colon, so "X-Time: 10:30" keeps the value "10:30". A line without a colon
  // is passed over.
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    response.headers.emplace_back(std::string(line.substr(0, colon)), trim_header_value(line.substr(colon + 1)));
  }
  return length;
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::size_t limit = transfer->request->max_body_bytes;
  // The limit here guards the body collected in memory; chunks for on_body are not counted. The
  // check comes before the append: with a limit of 1000 and 900 bytes held, a chunk of 100 is kept
  // and one of 101 stops the transfer.
  if (limit > 0 && transfer->response->body.size() + length > limit && !transfer->request->on_body) {
    transfer->too_large = true;
    return 0;
  }
  if (transfer->request->on_body) {
    if (!transfer->request->on_body(std::string_view(data, length))) {
      transfer->stopped_by_caller = true;
      return 0;
    }
    return length;
  }
  transfer->response->body.append(data, length);
  return length;
}

// Called by the library several times a second while a request runs: a non-zero answer
// stops the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->request->cancel != nullptr && transfer->request->cancel->load()) {
    transfer->stopped_by_caller = true;
    return 1;
  }
  return 0;
}

// Sorts curl's own failures. A stop by one of the callbacks lands in Other, and send() then
// corrects the kind from the marks in Transfer.
HttpErrorKind classify(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpErrorKind::Connect;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpErrorKind::TooLarge;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpErrorKind::InvalidRequest;
    default:
      return HttpErrorKind::Other;
  }
}

// A header line with a line break or NUL would let a value (a key read from a store)
// add headers of its own.
bool header_is_clean(const std::string& name, const std::string& value) {
  const auto clean = [](const std::string& text) {
    // The explicit length 3 keeps the NUL in the set; without it the string would end before that
    // character.
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
  };
  return !name.empty() && clean(name) && clean(value);
}

// Owns a curl_slist and frees it on every way out of the scope. curl stores the pointer without
// copying the list, so the list must outlive curl_easy_perform.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

// Easy handles kept for reuse: each one holds its own open connections, so handing a
// finished handle back keeps its connection alive for the next request.
struct HttpClient::Pool {
  std::mutex mutex;
  std::vector<CURL*> idle;
  // With 0 no handle is kept, and each request opens its own connection.
  std::size_t limit = 0;
  HeaderList connect_to;  // read by every request; never changed after construction

  CURL* take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        // The handle given back last is the likeliest to have a connection still open. While in
        // use it is absent from idle, so two threads cannot share it, which libcurl forbids.
        CURL* handle = idle.back();
        idle.pop_back();
        // Drops the previous request's options, among them pointers into a send() that has
        // returned, but keeps the open connections.
        curl_easy_reset(handle);
        return handle;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* handle) {
    {
      std::lock_guard lock(mutex);
      if (idle.size() < limit) {
        idle.push_back(handle);
        return;
      }
    }
    // A surplus handle is closed after the mutex is released, since ending its connections may
    // take a while.
    curl_easy_cleanup(handle);
  }
  // Frees idle handles only, so no send() may still be running: its handle would come back to a
  // destroyed pool.
  ~Pool() {
    for (CURL* handle : idle) curl_easy_cleanup(handle);
  }
};

HttpClient::HttpClient(HttpClientOptions options) : options_(options), pool_(std::make_unique<Pool>()) {
  global_init_once();
  pool_->limit = options_.max_idle_connections;
  for (const auto& entry : options_.connect_to) {
    pool_->connect_to.list = curl_slist_append(pool_->connect_to.list, entry.c_str());
  }
  // Making one handle now turns a failing library into an exception at construction. The probe
  // then waits in the pool for the first request, if the limit allows it.
  CURL* probe = pool_->take();
  if (probe == nullptr) throw std::runtime_error("the HTTP library could not create a connection handle");
  pool_->give_back(probe);
}

// Defaulted here because the unique_ptr needs the complete Pool type to delete it.
HttpClient::~HttpClient() = default;

// Blocks until the transfer ends, with the callbacks running on the calling thread. Calls may
// overlap, as each has its own handle, Transfer and header list. A status such as 404 or 500 is a
// response; HttpError stands for a request that was refused, stopped or failed in transfer.
HttpResult HttpClient::send(const HttpRequest& request) {
  CURL* handle = pool_->take();
  if (handle == nullptr) return HttpError{HttpErrorKind::Other, "the HTTP library could not create a connection handle"};
  HttpResponse response;
  Transfer transfer{&request, &response, handle};
  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    if (!header_is_clean(name, value)) {
      pool_->give_back(handle);
      return HttpError{HttpErrorKind::InvalidRequest, "a request header holds a line break or is unnamed"};
    }
    headers.list = curl_slist_append(headers.list, (name + ": " + value).c_str());
  }
  // A cancel that is already set costs no connection; a later one is noticed by on_progress.
  if (request.cancel != nullptr && request.cancel->load()) {
    pool_->give_back(handle);
    return HttpError{HttpErrorKind::Cancelled, "the request was cancelled"};
  }
  // No "Expect: 100-continue" round trip before a body.
  headers.list = curl_slist_append(headers.list, "Expect:");

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  // Keeps curl from using signals for its timeouts, which does not work in a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // A redirect comes back as an ordinary answer, so that send_following_redirects can put each new
  // address to the caller's rule.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  // Certificates and host names are always checked; a test trusts its own CA instead of
  // switching the check off.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // A timeout of zero sets nothing: curl then has no overall limit, while its default limit on
  // connecting stays in force.
  if (options_.total_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  }
  if (options_.connect_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  }
  // curl leaves progress calls off by default; setting NOPROGRESS to 0 turns them on, which is
  // needed just to poll a cancel flag.
  if (request.cancel != nullptr) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  }
  if (request.max_body_bytes > 0) {
    // Refuses an announced length at once; a body without one is cut in on_data.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  }
  // A kept connection that has been idle for longer is not reused, since the server may have
  // dropped it by then.
  if (options_.max_idle_age.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, static_cast<long>(options_.max_idle_age.count()));
  }
  if (options_.tcp_keepalive.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options_.tcp_keepalive.count()));
    curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options_.tcp_keepalive.count()));
  }
  if (!options_.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, options_.user_agent.c_str());
  // Any other scheme then fails as an unsupported protocol, which classify() reports as
  // InvalidRequest.
  if (options_.https_only) curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  if (!options_.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options_.ca_file.c_str());
  if (pool_->connect_to.list != nullptr) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, pool_->connect_to.list);
  // By default curl takes a proxy from environment variables such as https_proxy; NOPROXY with "*"
  // exempts every host from it.
  if (!options_.use_system_proxy) {
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  }
  if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // curl keeps this pointer and makes no copy, so the body must stay unchanged until
    // curl_easy_perform returns. The explicit size lets it hold NUL bytes. curl adds a form
    // Content-Type unless the request's headers name one.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    // Replaces just the method word. POSTFIELDS alone would send a POST, so this is what lets a
    // PUT or DELETE with a body go out under its own name.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (!request.body.empty()) {
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }

  const CURLcode code = curl_easy_perform(handle);
  long status = 0;
  // Read before the handle goes back: from then on another thread may take and reset it.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  pool_->give_back(handle);
  if (code != CURLE_OK) {
    // The status stays 0 when no answer arrived, so the last value tells a failure before the
    // answer from one during it.
    HttpError error{classify(code), curl_easy_strerror(code), status != 0};
    if (transfer.stopped_by_caller) error.kind = HttpErrorKind::Cancelled;
    if (transfer.too_large) error.kind = HttpErrorKind::TooLarge;
    if (error.kind == HttpErrorKind::Cancelled) error.message = "the request was cancelled";
    // Covers both ways to get here: a length refused by curl and a body cut off in on_data.
    if (error.kind == HttpErrorKind::TooLarge) {
      error.message = "the answer is larger than " + std::to_string(request.max_body_bytes) + " bytes";
    }
    return error;
  }
  response.status = status;
  return response;
}

std::optional<std::string> HttpResponseHead::header(std::string_view name) const {
  // The first match wins. Later headers of the same name, such as repeated Set-Cookie lines, can
  // be reached through the headers list.
  for (const auto& [key, value] : headers) {
    if (ascii_iequal(key, name)) return value;
  }
  return std::nullopt;
}

// Works on its own copy of the request, because the address, callbacks and perhaps method and body
// change from hop to hop. An error, or an answer that is not to be followed, is returned as it is,
// so a refused redirect reaches the caller as a normal 3xx response.
HttpResult send_following_redirects(HttpClient& client, HttpRequest request, const RedirectRule& rule) {
  const auto on_head = request.on_head;
  const auto on_body = request.on_body;
  for (int hop = 0;; ++hop) {
    // A redirect that will be followed is not the caller's answer: its head and body
    // stay here.
    bool following = false;
    // Both wrappers refer to locals of this pass and are replaced or cleared before the next send.
    request.on_head = [&](const HttpResponseHead& head) {
      // With max_hops 2, hops 0 and 1 may be followed, so at most three requests go out and the
      // third answer is final even if it redirects again. A rule without accept follows nothing.
      following = is_redirect_status(head.status) && !head.redirect_url.empty() && hop < rule.max_hops &&
                  rule.accept && rule.accept(head.redirect_url);
      // Returning false would end the send as Cancelled. Letting the redirect's body run out keeps
      // it a success and leaves the connection usable for the next hop.
      if (following) return true;
      return on_head ? on_head(head) : true;
    };
    request.on_body = [&](std::string_view chunk) {
      if (following) return true;
      return on_body ? on_body(chunk) : true;
    };
    // With a wrapper set, on_data would leave response.body empty and skip the size limit, so a
    // caller without on_body must get none.
    if (!on_body) request.on_body = nullptr;
    HttpResult result = client.send(request);
    auto* response = std::get_if<HttpResponse>(&result);
    if (response == nullptr || !following) return result;
    // The headers go along unchanged to the new address; rule.accept has already agreed to it.
    request.url = response->redirect_url;
    // 303 asks for a GET of the new address. The other codes repeat method and body, so a POST
    // answered with 302 is sent again as a POST.
    if (response->status == 303) {
      request.method = "GET";
      request.body.clear();
    }
  }
}

// Encodes byte by byte for a form body: "a b&c" gives "a+b%26c", and "~" becomes "%7E".
std::string form_urlencode_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0 to 15: the byte 0xC3 gives "%C3", where a negative
  // char would index outside kHex.
  for (const unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                       c == '-' || c == '.' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// Names and values are encoded before the separators go in, so an "&" inside a value cannot split
// a field: q = "a&b" and n = "1" give "q=a%26b&n=1". Order and duplicates are kept, and no fields
// give an empty string.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '&';
    out += form_urlencode_value(fields[i].first);
    out += '=';
    out += form_urlencode_value(fields[i].second);
  }
  return out;
}

// The views point at string literals, so they stay valid for the whole run. A code without an
// entry, such as 306 or 520, gives nullopt and leaves the fallback to the caller.
std::optional<std::string_view> http_reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
  }
}

}  // namespace sorvantide::util
