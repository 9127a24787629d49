#include "languagetool/checks.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "languagetool/server_fixture.hpp"

namespace sorvantide::languagetool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sorvantide::testing::GrammarServerTest;

class Checks : public GrammarServerTest {
 protected:
  void SetUp() override {
    GrammarServerTest::SetUp();
    sorvantide::testing::lay_out_managed_install(managed_root(), {"de", "en"});
  }
  std::string check(const std::string& text, const std::optional<std::string>& disabled = std::nullopt,
                    const CheckTimeouts& timeouts = {}) {
    return check_lt_text(bases_, text, "en-US", disabled, timeouts);
  }
  static Json received_forms() { return Json::parse(ask("/stand-in/requests")); }
};

std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const LtCheckFailure& failure) {
    return failure.what();
  }
  return "(no failure)";
}

TEST_F(Checks, TheFormCarriesTextLanguageAndCategoriesExactly) {
  const std::string answer = check("Check teh sensors are ready. Größe & 5%");
  const Json parsed = Json::parse(answer);
  ASSERT_EQ(parsed["matches"].size(), 2u);
  EXPECT_EQ(parsed["matches"][0]["offset"], 6);
  check("x", std::string());
  check("y", std::string("TYPOS"));
  EXPECT_EQ(received_forms(),
            Json::array({"text=Check+teh+sensors+are+ready.+Gr%C3%B6%C3%9Fe+%26+5%25&language=en-US&"
                         "disabledCategories=STYLE%2CREPETITIONS_STYLE",
                         "text=x&language=en-US&disabledCategories=", "text=y&language=en-US&disabledCategories=TYPOS"}));
}

TEST_F(Checks, ServerRefusalsAndTimeOutsBecomeTheUsersMessages) {
  EXPECT_EQ(failure_of([&] { check("[status:400]"); }), "LanguageTool returned HTTP 400 Bad Request");
  EXPECT_EQ(failure_of([&] { check("[status:599]"); }), "LanguageTool returned HTTP 599 <unknown status code>");
  CheckTimeouts short_wait;
  short_wait.text = 300ms;
  EXPECT_EQ(failure_of([&] { check("[sleep:2000]", std::nullopt, short_wait); }),
            "LanguageTool 检查请求超时，请稍后重试；若持续出现，请减少检查内容。");
}

TEST(CheckErrors, ARefusedConnectionNamesTheStoppedService) {
  util::HttpClient client({.total_timeout = 2s, .use_system_proxy = false});
  // Port 9 (discard) is closed on the loopback interface of a test machine.
  auto result = client.send({.method = "POST", .url = "http://127.0.0.1:9/v2/check", .body = "text=x"});
  ASSERT_TRUE(std::holds_alternative<util::HttpError>(result));
  EXPECT_EQ(describe_lt_request_error(std::get<util::HttpError>(result)),
            "无法连接 LanguageTool 本地服务，服务可能已退出。请重新运行检查；若持续出现，请重启 LanguageTool 服务。");
  EXPECT_EQ(describe_lt_request_error({util::HttpErrorKind::Other, "Failure when receiving data from the peer"}),
            "LanguageTool 检查请求失败：Failure when receiving data from the peer");
}

TEST_F(Checks, ABatchAnswersInInputOrderWithTenRequestsInFlight) {
  std::vector<LtSegmentItem> items;
  for (int i = 0; i < 25; ++i) {
    // Later items answer sooner, so finishing order and input order differ.
    items.push_back({"s" + std::to_string(i), "teh [sleep:" + std::to_string(300 - i * 10) + "] " + std::to_string(i)});
  }
  const auto results = check_lt_batch(bases_, items, "en-US", std::nullopt);
  ASSERT_EQ(results.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].id, items[i].id);
    EXPECT_NE(results[i].response.find("\"matches\""), std::string::npos);
  }
  EXPECT_EQ(Json::parse(ask("/stand-in/stats"))["maxInFlight"], 10);
}

TEST_F(Checks, TheFirstFailingItemFailsTheBatchWhileTheRestRunOn) {
  std::vector<LtSegmentItem> items;
  for (int i = 0; i < 25; ++i) items.push_back({"s" + std::to_string(i), i == 2 ? "[sleep:3000]" : "ok"});
  CheckTimeouts timeouts;
  timeouts.batch_item = 500ms;
  EXPECT_EQ(failure_of([&] { check_lt_batch(bases_, items, "en-US", std::nullopt, timeouts); }),
            "LanguageTool 检查请求超时，请稍后重试；若持续出现，请减少检查内容。");
  // Items after the failed one were not cancelled: all 25 reach the server.
  for (int i = 0; i < 200 && received_forms().size() < 25; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(received_forms().size(), 25u);
}

TEST_F(Checks, AnEmptyBatchNeedsNoEngine) {
  fs::remove_all(managed_root());
  EXPECT_TRUE(check_lt_batch(bases_, {}, "de-DE", std::nullopt).empty());
  EXPECT_FALSE(is_lt_server_ready(grammar_port()));
}

TEST_F(Checks, NoEngineAndNoServerGivesTheLauncherMessage) {
  fs::remove_all(managed_root());
  const std::string saved_path = ::getenv("PATH");
  ::setenv("PATH", (top_ / "empty-path").c_str(), 1);
  const std::string message = failure_of([&] { check("teh"); });
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(message, "LanguageTool Java 启动器未找到。请确认扩展包已解压至: " + managed_root().string());
}

}  // namespace
}  // namespace sorvantide::languagetool
