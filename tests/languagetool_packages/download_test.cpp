/*
 * Checks one package download from the first request through resuming and restarting to the final
 * hash check. The fixture serves a fixed body from a local host, describes it in a catalog entry
 * and records waits and progress reports instead of sleeping or displaying them. Cases queue
 * special answers for the next requests, and once the queue is used up the host serves the
 * complete file again. The partial file in the staging folder carries state between attempts: its
 * length decides whether a request asks for a range.
 */
#include "languagetool_packages/download.hpp"

#include <gtest/gtest.h>

#include <random>

#include "languagetool_packages/fixture_packages.hpp"
#include "languagetool_packages/package_host.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::languagetool_packages {
namespace {

namespace fs = std::filesystem;
using testing::PackageHost;
using testing::TestFolder;

// The fixed seed gives the same bytes in every run. Content without a repeating pattern also makes
// a piece written at the wrong offset show up in the comparison.
std::string random_bytes(std::size_t size) {
  std::mt19937 generator(42);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(generator());
  return out;
}

// A 206 answer from `start` with an entity tag, optionally cut after `send` bytes.
void partial(httplib::Response& res, const std::string& body, std::size_t start, const std::string& etag,
             std::optional<std::size_t> send = std::nullopt) {
  // The header below promises everything up to the last byte even when fewer bytes are sent, so
  // the client sees a broken connection and not a shorter range.
  const std::string rest = body.substr(start);
  res.set_header("Content-Range",
                 "bytes " + std::to_string(start) + "-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size()));
  testing::cut_body(res, rest, send.value_or(rest.size()), 206, etag);
}

class Download : public ::testing::Test {
 protected:
  Download() : top_("lt-download"), body_(random_bytes(256 * 1024)) {
    host_.put(path_, body_);
    component_.id = "core";
    component_.url = "https://packages.test" + path_;
    component_.size_bytes = body_.size();
    component_.sha256 = util::sha256_hex(body_);
    // Waits are recorded instead of slept, which keeps the retry cases fast and lets them check
    // the exact delays.
    options_.pause = [this](std::chrono::milliseconds wait) { pauses_.push_back(wait.count()); };
  }

  std::optional<std::string> run() {
    return download_lt_package(
        host_.service(), [this](const LtPackageProgress& p) { reports_.push_back(p); }, component_, target(), options_);
  }
  fs::path target() const { return top_ / "staging" / "core.zip"; }
  // Picks out the retry notices, the reports that carry a message in these runs; plain download
  // and verify reports have none.
  std::vector<LtPackageProgress> retries() const {
    std::vector<LtPackageProgress> out;
    for (const auto& r : reports_) {
      if (r.message) out.push_back(r);
    }
    return out;
  }

  const std::string path_ = "/sorvantide/languagetool/6.6/windows-x64/core.zip";
  PackageHost host_;
  TestFolder top_;
  std::string body_;
  LtPackageComponent component_;
  DownloadOptions options_;
  std::vector<long> pauses_;
  std::vector<LtPackageProgress> reports_;
};

TEST_F(Download, ResumesACutBodyWithRangeAndIfRange) {
  // For 262,144 bytes this is 104,857, so the second request has to ask for bytes=104857-.
  const std::size_t cut = body_.size() * 2 / 5;
  host_.script_next(path_, [&](const auto&, auto& res) { testing::cut_body(res, body_, cut); });
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(testing::read_file(target()), body_);
  const auto requests = host_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].range, "");
  EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(cut) + "-");
  // The entity tag of the cut answer is sent back, so the server can continue only if its file is
  // still the same one.
  EXPECT_EQ(requests[1].if_range, "\"v1\"");
  ASSERT_EQ(retries().size(), 1u);
  EXPECT_EQ(retries()[0].message, "连接中断，正在重试 1/3…");
  EXPECT_EQ(retries()[0].downloaded_bytes, cut);
  EXPECT_EQ(pauses_, (std::vector<long>{500}));
  EXPECT_EQ(reports_.back().phase, "verify");
  EXPECT_EQ(reports_.back().downloaded_bytes, body_.size());
}

TEST_F(Download, GivesUpAfterThreeRetries) {
  // Four failures are the first attempt plus three retries. The wait grows by 500 ms with each
  // retry, and none follows the last failure.
  for (int i = 0; i < 4; ++i) host_.script_next(path_, [](const auto&, auto& res) { res.status = 503; });
  EXPECT_EQ(run(), "core 下载连接中断，自动重试 3 次后仍失败：HTTP 503 Service Unavailable");
  EXPECT_EQ(pauses_, (std::vector<long>{500, 1000, 1500}));
  ASSERT_EQ(retries().size(), 3u);
  EXPECT_EQ(retries()[2].message, "连接中断，正在重试 3/3…");
  EXPECT_EQ(host_.count(path_), 4u);
}

// The 100 bytes on disk grow by 1000 before the first answer breaks off, so the retry continues at
// byte 1100. That answer carries another tag, so joining it to the old bytes would mix two files.
// The download therefore starts over, and the third request gets the complete file.
TEST_F(Download, StartsAgainOnceWhenTheServersFileChanges) {
  const std::size_t cut = 1000;
  fs::create_directories(target().parent_path());
  std::ofstream(target(), std::ios::binary) << body_.substr(0, 100);
  host_.script_next(path_, [&](const auto&, auto& res) { partial(res, body_, 100, "\"v1\"", cut); });
  host_.script_next(path_, [&](const auto&, auto& res) { partial(res, body_, 100 + cut, "\"v2\""); });
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(testing::read_file(target()), body_);
  const auto requests = host_.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].range, "bytes=100-");
  EXPECT_EQ(requests[1].if_range, "\"v1\"");
  EXPECT_EQ(requests[2].range, "");  // from byte 0, and the restart used no retry
  EXPECT_EQ(pauses_.size(), 1u);
}

// The first change, v1 to v2, is answered by a fresh start. The new attempt is cut as well and its
// resume meets v4 instead of v3, and this second change ends the download.
TEST_F(Download, FailsWhenTheFileChangesTwice) {
  host_.script_next(path_, [&](const auto&, auto& res) { testing::cut_body(res, body_, 500, 200, "\"v1\""); });
  host_.script_next(path_, [&](const auto&, auto& res) { partial(res, body_, 500, "\"v2\""); });
  host_.script_next(path_, [&](const auto&, auto& res) { testing::cut_body(res, body_, 500, 200, "\"v3\""); });
  host_.script_next(path_, [&](const auto&, auto& res) { partial(res, body_, 500, "\"v4\""); });
  EXPECT_EQ(run(), "core 下载期间服务器文件发生变化。");
}

TEST_F(Download, RefusesAnswersThatDoNotFitTheCatalogEntry) {
  struct Case {
    const char* name;
    std::function<void(const httplib::Request&, httplib::Response&)> answer;
    // When set, 100 bytes are already on disk and the request asks for a range. The answer
    // starting at byte 50 then does not fit, while the unasked range needs an empty start.
    bool partial_file;
    std::string message;
  };
  const std::string body = body_;
  const Case cases[] = {
      {"redirect to another host",
       [](const auto&, auto& res) { res.set_redirect("https://other.test/sorvantide/languagetool/6.6/windows-x64/core.zip"); },
       false, "下载 core 失败：HTTP 302 Found"},
      {"redirect to http",
       [](const auto&, auto& res) { res.set_redirect("http://packages.test/sorvantide/languagetool/6.6/windows-x64/core.zip"); },
       false, "下载 core 失败：HTTP 302 Found"},
      {"not found", [](const auto&, auto& res) { res.status = 404; }, false, "下载 core 失败：HTTP 404 Not Found"},
      {"other size", [](const auto&, auto& res) { res.set_content("short", "application/zip"); }, false,
       "core 的服务器文件大小与清单不一致。"},
      {"more than the catalog says",
       [body](const auto&, auto& res) {
         // The provider runs after the handler has returned, so it holds its own copy of the body.
         // A chunked answer announces no length, so the five extra bytes can be noticed only while
         // reading.
         res.set_chunked_content_provider("application/zip", [body](std::size_t, httplib::DataSink& sink) {
           sink.write(body.data(), body.size());
           sink.write("extra", 5);
           sink.done();
           return true;
         });
       },
       false, "下载内容超过清单标注的文件大小。"},
      {"unasked range", [body](const auto&, auto& res) { partial(res, body, 0, "\"v1\""); }, false,
       "core 的服务器返回了意外的分段内容。"},
      {"range from elsewhere", [body](const auto&, auto& res) { partial(res, body, 50, "\"v1\""); }, true,
       "core 的续传位置与文件大小校验失败。"},
      {"other 2xx", [](const auto&, auto& res) { res.status = 204; }, false,
       "core 的服务器返回了不支持的响应：HTTP 204 No Content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Bytes left by the previous row would turn the next request into a resume and change which
    // check answers.
    fs::remove_all(target().parent_path());
    if (c.partial_file) {
      fs::create_directories(target().parent_path());
      std::ofstream(target(), std::ios::binary) << body_.substr(0, 100);
    }
    host_.script_next(path_, c.answer);
    EXPECT_EQ(run(), c.message);
  }
  // No row caused a wait, so these answers end the download at once instead of being retried.
  EXPECT_TRUE(pauses_.empty());
}

// A file of exactly the catalog size is not requested again and goes straight to the hash check,
// and its first report already shows the full size.
TEST_F(Download, UsesWhatIsAlreadyThere) {
  fs::create_directories(target().parent_path());
  std::ofstream(target(), std::ios::binary) << body_;
  ASSERT_EQ(run(), std::nullopt);
  EXPECT_EQ(host_.count(path_), 0u);
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[0].phase, "download");
  EXPECT_EQ(reports_[0].downloaded_bytes, body_.size());
  EXPECT_EQ(reports_[1].phase, "verify");

  std::string changed = body_;
  // The length is unchanged, so there is still no request and the hash decides. The file is left
  // in place after the failure.
  changed[0] ^= 1;
  std::ofstream(target(), std::ios::binary | std::ios::trunc) << changed;
  EXPECT_EQ(run(), "core 的 SHA-256 校验失败。");
  EXPECT_TRUE(fs::exists(target()));
  EXPECT_EQ(host_.count(path_), 0u);

  // Six bytes too many cannot be a partial download, so the file is fetched again from byte 0
  // without a range.
  std::ofstream(target(), std::ios::binary | std::ios::trunc) << body_ << "longer";
  ASSERT_EQ(run(), std::nullopt);
  ASSERT_EQ(host_.requests().size(), 1u);
  EXPECT_EQ(host_.requests()[0].range, "");
}

TEST_F(Download, CoalescesProgressOfALargeTransfer) {
  // Body, served file, size and hash have to change together, or the run would end in a mismatch
  // before the reports could be counted.
  body_ = random_bytes(16 << 20);
  host_.put(path_, body_);
  component_.size_bytes = body_.size();
  component_.sha256 = util::sha256_hex(body_);
  ASSERT_EQ(run(), std::nullopt);
  std::size_t downloads = 0;
  for (const auto& r : reports_) downloads += r.phase == "download" ? 1 : 0;
  // Without thinning this would be one report per 16 KiB chunk (over a thousand).
  EXPECT_LE(downloads, 150u);
  // At least two reports must remain, so the thinning cannot be passed by dropping progress
  // altogether.
  EXPECT_GE(downloads, 2u);
}

TEST_F(Download, StopsAtACancelAndKeepsThePartialFile) {
  // The guard stays alive until the end of the case, so the cancel inside the handler falls within
  // a running package operation.
  auto guard = begin_package_operation();
  ASSERT_TRUE(std::holds_alternative<PackageOperationGuard>(guard));
  host_.script_next(path_, [&](const auto&, auto& res) {
    // Ask to cancel while the body streams.
    cancel_lt_package_operation();
    res.status = 200;
    res.set_content(body_, "application/octet-stream");
  });
  EXPECT_EQ(run(), "下载已取消。");
  EXPECT_TRUE(fs::exists(target()));
  // Some of the body has to reach the disk before the cancel takes effect, and those bytes are
  // what a later run can resume from.
  EXPECT_GT(fs::file_size(target()), 0u);
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
