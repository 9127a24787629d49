/*
 * Downloads one package archive to a file, resuming a partial one, and accepts it only when its
 * SHA-256 matches the catalog entry. `run` loops over single requests until the offset reaches the
 * expected size; each request ends in an outcome that continues, retries after a pause or fails.
 * The head callback decides whether the answer fits and opens the file, then the body callback
 * writes the chunks and advances the offset. The offset is kept across requests and tells the next
 * one where to resume. Cancellation is polled between requests and after each written chunk.
 */
#include "languagetool_packages/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "languagetool_packages/archive.hpp"
#include "util/sha256.hpp"

namespace sorvantide::languagetool_packages {
namespace fs = std::filesystem;
namespace {

// Counts retries after the first try for the whole download; progress in between does not reset
// the count.
constexpr std::uint64_t kMaxRetries = 3;
const std::string kDownloadCancelled = "下载已取消。";

std::string status_text(long status) {
  const auto phrase = util::http_reason_phrase(status);
  return "HTTP " + std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

// The tag is sent back in an If-Range header, so control characters such as line breaks, and bytes
// outside ASCII, rule it out.
bool usable_etag(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::string lower(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// What ends one request: go on (loop again), retry with a text, or fail with a text.
struct Outcome {
  enum class Kind { Continue, Retry, Fail } kind = Kind::Continue;
  std::string text;
  static Outcome retry(std::string t) { return {Kind::Retry, std::move(t)}; }
  static Outcome fail(std::string t) { return {Kind::Fail, std::move(t)}; }
};

class Download {
 public:
  Download(const PackageService& service, const ProgressSink& sink, const LtPackageComponent& component,
           const fs::path& target, const DownloadOptions& options)
      : service_(service), sink_(sink), c_(component), target_(target), options_(options) {}

  std::optional<std::string> run();

 private:
  Outcome request_once();
  void report(std::optional<std::string> message = {}) {
    emit_package_progress(sink_, c_.id, "download", offset_, c_.size_bytes, std::move(message));
  }

  const PackageService& service_;
  const ProgressSink& sink_;
  const LtPackageComponent& c_;
  const fs::path& target_;
  const DownloadOptions& options_;
  std::unique_ptr<util::HttpClient> client_;
  std::uint64_t offset_ = 0;
  std::uint64_t attempts_ = 0;
  // Entity tag of the last accepted answer. It is empty when a file from an earlier run is
  // resumed, so that first range request goes out without If-Range.
  std::optional<std::string> validator_;
  bool restarted_ = false;
};

std::optional<std::string> Download::run() {
  if (package_cancel_requested()) return kDownloadCancelled;
  try {
    client_ = std::make_unique<util::HttpClient>(service_.client_options(options_.connect_timeout, options_.total_timeout));
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  const fs::path parent = target_.parent_path();
  if (parent.empty()) return std::string("下载路径无效。");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return error.message();
  const auto size = fs::file_size(target_, error);
  if (error && error != std::errc::no_such_file_or_directory) return error.message();
  if (!error) {
    // With 1000 bytes expected, a file of 400 resumes at 400 and one of 1000 goes straight to the
    // digest check. A longer file cannot be a partial copy, so it is removed and the download
    // starts at 0.
    if (size <= c_.size_bytes) {
      offset_ = size;
    } else {
      fs::remove(target_, error);
      if (error) return error.message();
    }
  }
  report();

  while (true) {
    if (package_cancel_requested()) return kDownloadCancelled;
    if (offset_ == c_.size_bytes) break;
    Outcome outcome = request_once();
    if (outcome.kind == Outcome::Kind::Fail) return outcome.text;
    if (outcome.kind == Outcome::Kind::Retry) {
      // The pauses are 500, 1000 and 1500 ms; a fourth interruption ends the download.
      if (attempts_ >= kMaxRetries) {
        return c_.id + " 下载连接中断，自动重试 " + std::to_string(kMaxRetries) + " 次后仍失败：" + outcome.text;
      }
      ++attempts_;
      report("连接中断，正在重试 " + std::to_string(attempts_) + "/" + std::to_string(kMaxRetries) + "…");
      const auto wait = std::chrono::milliseconds(500 * attempts_);
      if (options_.pause) {
        options_.pause(wait);
      } else {
        std::this_thread::sleep_for(wait);
      }
      if (package_cancel_requested()) return kDownloadCancelled;
    }
  }

  emit_package_progress(sink_, c_.id, "verify", offset_, offset_);
  std::string digest;
  if (auto failure = util::file_sha256_hex(target_, digest)) return *failure;
  // The catalog rules also accept upper-case hex digits, hence the lowering.
  if (digest != lower(c_.sha256)) return c_.id + " 的 SHA-256 校验失败。";
  return std::nullopt;
}

Outcome Download::request_once() {
  util::HttpRequest request;
  request.url = c_.url;
  // Sizes and offsets count the archive's own bytes, so a compressed transfer would break the
  // length checks below.
  request.headers = {{"Accept-Encoding", "identity"}};
  if (offset_ > 0) {
    request.headers.emplace_back("Range", "bytes=" + std::to_string(offset_) + "-");
    if (validator_) request.headers.emplace_back("If-Range", *validator_);
  }

  // Decided when the head arrives; the body is written only after a head that fits.
  std::optional<Outcome> decision;
  bool restart = false;
  int fd = -1;
  std::optional<std::string> write_failure;
  bool cancelled = false;
  ProgressThrottle throttle;

  request.on_head = [&](const util::HttpResponseHead& head) {
    const long status = head.status;
    const auto etag = head.header("ETag");
    const bool etag_usable = etag && usable_etag(*etag);
    if (status == 200) {
      // A full answer can also come when a range was asked for. Resetting the offset makes the
      // open below truncate the file, so old and new bytes are not mixed.
      offset_ = 0;
      validator_ = etag_usable ? etag : std::nullopt;
      if (auto length = head.header("Content-Length"); length && *length != std::to_string(c_.size_bytes)) {
        decision = Outcome::fail(c_.id + " 的服务器文件大小与清单不一致。");
        return false;
      }
    } else if (status == 206) {
      if (offset_ == 0) {
        decision = Outcome::fail(c_.id + " 的服务器返回了意外的分段内容。");
        return false;
      }
      auto range = parse_content_range(head);
      if (auto* failure = std::get_if<std::string>(&range)) {
        decision = Outcome::fail(*failure);
        return false;
      }
      const auto& r = std::get<ContentRange>(range);
      // Resuming at 400 of 1000 needs a range that starts at 400 with a complete length of 1000.
      // If it ends at 999, a Content-Length, when sent, must be 999 - 400 + 1 = 600.
      if (r.first != offset_ || r.complete_length != c_.size_bytes) {
        decision = Outcome::fail(c_.id + " 的续传位置与文件大小校验失败。");
        return false;
      }
      if (auto length = head.header("Content-Length"); length && *length != std::to_string(r.last - r.first + 1)) {
        decision = Outcome::fail(c_.id + " 的续传数据长度不正确。");
        return false;
      }
      if (etag_usable) {
        // A changed tag means the stored bytes belong to another version of the file. One restart
        // from zero is allowed; a second change fails, so the download cannot restart forever.
        if (!validator_ || *validator_ == *etag) {
          validator_ = etag;
        } else {
          if (restarted_) {
            decision = Outcome::fail(c_.id + " 下载期间服务器文件发生变化。");
            return false;
          }
          restart = true;
          return false;
        }
      }
    } else if (status >= 200 && status <= 299) {
      decision = Outcome::fail(c_.id + " 的服务器返回了不支持的响应：" + status_text(status));
      return false;
    } else if (status == 408 || status == 429 || (status >= 500 && status <= 599)) {
      decision = Outcome::retry(status_text(status));
      return false;
    } else {
      decision = Outcome::fail("下载 " + c_.id + " 失败：" + status_text(status));
      return false;
    }
    // Appending puts the bytes at the end of the file, which must therefore be exactly `offset_`
    // long.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (offset_ > 0 ? O_APPEND : O_TRUNC);
    fd = ::open(target_.c_str(), flags, 0644);
    if (fd < 0) {
      decision = Outcome::fail(std::strerror(errno));
      return false;
    }
    return true;
  };
  request.on_body = [&](std::string_view chunk) {
    const std::uint64_t length = chunk.size();
    // The first test keeps the sum from wrapping around. An oversized chunk is refused before any
    // of it is written.
    const bool over = length > std::numeric_limits<std::uint64_t>::max() - offset_ || offset_ + length > c_.size_bytes;
    if (over) {
      decision = Outcome::fail("下载内容超过清单标注的文件大小。");
      return false;
    }
    const char* data = chunk.data();
    std::size_t left = chunk.size();
    while (left > 0) {
      const ssize_t wrote = ::write(fd, data, left);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        decision = Outcome::fail(wrote < 0 ? std::strerror(errno) : "write returned no bytes");
        return false;
      }
      data += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    // Advanced only after the whole chunk is written, as one `write` may take less than it was
    // given.
    offset_ += length;
    if (throttle.should_send(offset_, c_.size_bytes)) report();
    if (package_cancel_requested()) {
      cancelled = true;
      return false;
    }
    return true;
  };

  auto result = util::send_following_redirects(*client_, request, service_.redirect_rule());
  if (fd >= 0) {
    if (::fsync(fd) != 0 && !decision) write_failure = std::strerror(errno);
    ::close(fd);
  }
  // A callback that stops the transfer may also make it report an error, so the callbacks' own
  // reasons are looked at before `result`; otherwise a cancel or a fatal answer could be retried.
  if (cancelled) return Outcome::fail(kDownloadCancelled);
  if (decision) return *decision;
  if (write_failure) return Outcome::fail(*write_failure);
  if (restart) {
    std::error_code error;
    fs::remove(target_, error);
    if (error) return Outcome::fail(error.message());
    offset_ = 0;
    validator_.reset();
    restarted_ = true;
    return {};
  }
  if (auto* failure = std::get_if<util::HttpError>(&result)) return Outcome::retry(failure->message);
  // The offset is kept, so the retry asks only for the missing rest.
  if (offset_ != c_.size_bytes) return Outcome::retry("服务器提前结束了响应");
  return {};
}

}  // namespace

std::optional<std::string> download_lt_package(const PackageService& service, const ProgressSink& sink,
                                               const LtPackageComponent& component, const fs::path& target,
                                               const DownloadOptions& options) {
  return Download(service, sink, component, target, options).run();
}

}  // namespace sorvantide::languagetool_packages
