/*
 * Checks the package catalog from its JSON form through validation to fetching and caching.
 * Validation cases start from one valid catalog, change it and compare the message that comes
 * back. Fetch cases run against a local package host whose next answers can be scripted, and they
 * count its requests to tell a cached result from a new download. The cached catalog lives outside
 * the service object, so the fetch fixture clears it before and after each case.
 */
#include "languagetool_packages/catalog.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "languagetool_packages/fixture_packages.hpp"
#include "languagetool_packages/package_host.hpp"

namespace sorvantide::languagetool_packages {
namespace {

using testing::PackageHost;

// Goes through the JSON conversion instead of filling the structs directly. Core has to stay the
// first component: the cases below remove the first entry to lose core and cut the list to one
// entry to lose the languages.
LtPackageCatalog valid_catalog() {
  return testing::catalog_json({testing::core_package(), testing::language_package("de"),
                                testing::language_package("en")})
      .get<LtPackageCatalog>();
}

// Returns a reference into the catalog so that a case can change the component in place. An
// unknown id throws, so a mistyped case fails loudly instead of changing nothing.
LtPackageComponent& component(LtPackageCatalog& catalog, const std::string& id) {
  for (auto& c : catalog.components) {
    if (c.id == id) return c;
  }
  throw std::logic_error("no component " + id);
}

// The address rows change one part at a time: scheme, host, port, user name, query or fragment. An
// explicit port 443 passes because it is the https default, while 8443 is refused. A wrong version
// folder on the right host gets a different message, so host and path are separate rules.
TEST(CatalogValidation, EveryRuleNamesItsOwnMessage) {
  struct Case {
    const char* name;
    std::function<void(LtPackageCatalog&)> change;
    // No value means that the changed catalog must still be accepted, which marks the permitted
    // side of a limit.
    std::optional<std::string> message;
  };
  // Matches the folder of the valid addresses, so the rows built on it differ only in what follows
  // the file name.
  const std::string base = "https://packages.test/sorvantide/languagetool/6.6/windows-x64/";
  // Sizes run from 1 to 1073741824 inclusive, and one more is refused. Display names are measured
  // in characters, not bytes: 79 letters plus a two-byte é are 81 bytes but 80 characters and
  // pass, while 81 letters do not. Language tags are compared without regard to case, so DE-at
  // belongs to de and de-de repeats de-DE. The package id itself must be lower case, and a package
  // version needs its third number, so 6.6.0 passes and 6.6 fails.
  const Case cases[] = {
      {"valid", [](auto&) {}, std::nullopt},
      {"schema 2", [](auto& c) { c.schema_version = 2; }, "LanguageTool 下载清单版本或平台不受支持。"},
      {"platform", [](auto& c) { c.platform = "linux-x64"; }, "LanguageTool 下载清单版本或平台不受支持。"},
      {"catalog version", [](auto& c) { c.language_tool_version = "6.5"; },
       "下载清单 LanguageTool 版本不匹配：需要 6.6，实际为 6.5。"},
      {"component version", [](auto& c) { component(c, "de").language_tool_version = "6.5"; },
       "组件 de 与清单的 LanguageTool 版本不一致。"},
      {"size 0", [](auto& c) { component(c, "de").size_bytes = 0; }, "组件 de 的文件大小超出允许范围。"},
      {"size 1 GiB + 1", [](auto& c) { component(c, "de").size_bytes = 1073741825; }, "组件 de 的文件大小超出允许范围。"},
      {"size 1 GiB", [](auto& c) { component(c, "de").size_bytes = 1073741824; }, std::nullopt},
      {"size 1", [](auto& c) { component(c, "de").uncompressed_size_bytes = 1; }, std::nullopt},
      {"unpacked 0", [](auto& c) { component(c, "core").uncompressed_size_bytes = 0; },
       "组件 core 的文件大小超出允许范围。"},
      {"sha short", [](auto& c) { component(c, "de").sha256.pop_back(); }, "组件 de 的 SHA-256 格式无效。"},
      {"sha not hex", [](auto& c) { component(c, "de").sha256[0] = 'g'; }, "组件 de 的 SHA-256 格式无效。"},
      {"sha upper case", [](auto& c) { component(c, "de").sha256 = std::string(64, 'A'); }, std::nullopt},
      {"port 8443", [&](auto& c) { component(c, "de").url = "https://packages.test:8443/sorvantide/languagetool/6.6/windows-x64/lang-de.zip"; },
       "组件 de 的下载地址不是受信任的 R2 域名。"},
      {"port 443", [&](auto& c) { component(c, "de").url = "https://packages.test:443/sorvantide/languagetool/6.6/windows-x64/lang-de.zip"; },
       std::nullopt},
      {"user name", [&](auto& c) { component(c, "de").url = "https://me@packages.test/sorvantide/languagetool/6.6/windows-x64/lang-de.zip"; },
       "组件 de 的下载地址不是受信任的 R2 域名。"},
      {"query", [&](auto& c) { component(c, "de").url = base + "lang-de.zip?x=1"; }, "组件 de 的下载地址不是受信任的 R2 域名。"},
      {"fragment", [&](auto& c) { component(c, "de").url = base + "lang-de.zip#top"; }, "组件 de 的下载地址不是受信任的 R2 域名。"},
      {"http", [&](auto& c) { component(c, "de").url = "http://packages.test/sorvantide/languagetool/6.6/windows-x64/lang-de.zip"; },
       "组件 de 的下载地址不是受信任的 R2 域名。"},
      {"other host", [&](auto& c) { component(c, "de").url = "https://other.test/sorvantide/languagetool/6.6/windows-x64/lang-de.zip"; },
       "组件 de 的下载地址不是受信任的 R2 域名。"},
      {"not an address", [](auto& c) { component(c, "de").url = "lang-de.zip"; }, std::nullopt},  // message checked below
      {"version 6.6", [](auto& c) { component(c, "de").package_version = "6.6"; },
       "组件 de 的包版本与 LanguageTool 版本不兼容。"},
      {"version 6.6.0", [](auto& c) { component(c, "de").package_version = "6.6.0"; }, std::nullopt},
      {"core type", [](auto& c) { component(c, "core").type = "language"; }, "LanguageTool Core 组件元数据无效。"},
      {"core languages", [](auto& c) { component(c, "core").languages = {"de-DE"}; }, "LanguageTool Core 组件元数据无效。"},
      {"id zh-cn", [](auto& c) { component(c, "de").id = "zh-cn"; }, "语言包 ID 或类型无效：zh-cn。"},
      {"id DE", [](auto& c) { component(c, "de").id = "DE"; }, "语言包 ID 或类型无效：DE。"},
      {"id lang-de", [](auto& c) { component(c, "de").id = "lang-de"; }, "语言包 ID 或类型无效：lang-de。"},
      {"no languages", [](auto& c) { component(c, "de").languages = {}; }, "语言包 de 没有声明支持的语种。"},
      {"DE-at", [](auto& c) { component(c, "de").languages = {"de-DE", "DE-at"}; }, std::nullopt},
      {"repeated tag", [](auto& c) { component(c, "de").languages = {"de-DE", "de-de"}; }, "语言包 de 的语种代码无效：de-de。"},
      {"foreign tag", [](auto& c) { component(c, "de").languages = {"en-US"}; }, "语言包 de 的语种代码无效：en-US。"},
      {"trailing dash", [](auto& c) { component(c, "de").languages = {"de-"}; }, "语言包 de 的语种代码无效：de-。"},
      {"deu1", [](auto& c) { component(c, "de").languages = {"deu1"}; }, "语言包 de 的语种代码无效：deu1。"},
      {"name 80", [](auto& c) { component(c, "de").display_names["fr"] = std::string(79, 'a') + "\xC3\xA9"; }, std::nullopt},
      {"name 81", [](auto& c) { component(c, "de").display_names["fr"] = std::string(81, 'a'); }, "语言包 de 的显示名称无效。"},
      {"name blank", [](auto& c) { component(c, "de").display_names["fr"] = "  \t"; }, "语言包 de 的显示名称无效。"},
      {"file name", [](auto& c) { component(c, "de").file_name = "de.zip"; }, "组件 de 的文件名不符合清单规范。"},
      {"path 6.5", [&](auto& c) { component(c, "de").url = "https://packages.test/sorvantide/languagetool/6.5/windows-x64/lang-de.zip"; },
       "组件 de 的下载路径不是对应版本的对象路径。"},
      {"duplicate core", [](auto& c) { c.components.push_back(c.components.front()); }, "下载清单重复包含组件：core。"},
      {"no core", [](auto& c) { c.components.erase(c.components.begin()); }, "下载清单缺少 LanguageTool Core。"},
      {"no language", [](auto& c) { c.components.resize(1); }, "下载清单至少需要包含一个语言包。"},
      {"second component decides", [](auto& c) {
         // Both the hash and the size of the same component are broken, and the expected size
         // message fixes the order of these two checks.
         component(c, "en").sha256 = "x";
         component(c, "en").size_bytes = 0;
       },
       "组件 en 的文件大小超出允许范围。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new catalog for each row keeps one change from leaking into the next.
    auto catalog = valid_catalog();
    c.change(catalog);
    // The second argument is the host name that component addresses have to use.
    const auto failure = validate_lt_package_catalog(catalog, "packages.test");
    // This row is matched by name because its text comes from elsewhere. Its empty expected
    // message is never compared, since the loop continues before that check.
    if (std::string(c.name) == "not an address") {
      ASSERT_TRUE(failure.has_value());
      EXPECT_EQ(failure->find("组件"), std::string::npos) << *failure;  // the address parser's own text
      continue;
    }
    EXPECT_EQ(failure, c.message);
  }
}

// Reading tolerates absent and unknown keys, and writing gives back a fixed set in a fixed order.
// The ordered JSON type is what makes the key order testable.
TEST(CatalogJson, KeepsEveryKeyAndWritesAMissingGenerationTimeAsNull) {
  auto json = testing::catalog_json({testing::core_package(), testing::language_package("de")});
  json.erase("generatedAt");
  json["components"][0].erase("languages");
  json["components"][0]["unknown"] = 1;
  // Printing and parsing again makes the conversion start from text, as it would with a downloaded
  // catalog.
  const auto catalog = Json::parse(json.dump()).get<LtPackageCatalog>();
  const OrderedJson back = to_json(catalog);
  EXPECT_TRUE(back["generatedAt"].is_null());
  std::vector<std::string> keys;
  for (const auto& item : back.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "platform", "languageToolVersion", "generatedAt", "components"}));
  // The count covers both edits above: the erased languages key is written again as an empty
  // array, and the unknown key is not carried over.
  EXPECT_EQ(back["components"][0].size(), 11u);
  EXPECT_EQ(back["components"][0]["languages"], OrderedJson::array());
  EXPECT_EQ(back["components"][0]["displayNames"], OrderedJson::object());
}

TEST(CatalogJson, RefusesWrongShapes) {
  // A missing key may be filled with a default, but a value of the wrong type may not: text for a
  // number, an array for the catalog, an object for the component list, a number for an id and a
  // negative schema version.
  const char* bad[] = {R"({"schemaVersion": "1"})", R"([])",
                       R"({"schemaVersion": 1, "platform": "windows-x64", "languageToolVersion": "6.6", "components": {}})",
                       R"({"schemaVersion": 1, "platform": "windows-x64", "languageToolVersion": "6.6", "components": [{"id": 1}]})",
                       R"({"schemaVersion": -1, "platform": "windows-x64", "languageToolVersion": "6.6", "components": []})"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // Only the fact of an exception is checked, not its type or text.
    EXPECT_ANY_THROW(Json::parse(text).get<LtPackageCatalog>());
  }
}

class CatalogFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    // A catalog cached by an earlier case would otherwise answer here without any request, and the
    // request counts would be wrong.
    forget_cached_catalog_for_tests();
    testing::publish(host_, {testing::core_package(), testing::language_package("de")});
  }
  void TearDown() override { forget_cached_catalog_for_tests(); }

  // Forcing is the default so that the scripted answer is really requested instead of being hidden
  // by the cache. Success is turned into a marker text, which lets one comparison cover both
  // outcomes.
  std::string fetch_error(const PackageService& service, bool force = true) {
    auto result = fetch_lt_package_catalog(service, force);
    if (auto* failure = std::get_if<std::string>(&result)) return *failure;
    return "(fetched)";
  }

  PackageHost host_;
};

TEST_F(CatalogFetch, CachesForFiveMinutesUnlessForced) {
  auto now = std::chrono::steady_clock::now();
  // The clock reads the local variable by reference, so moving that variable forward ages the
  // cache without waiting.
  CatalogClock clock{[&now] { return now; }};
  auto first = fetch_lt_package_catalog(host_.service(), false, clock);
  ASSERT_TRUE(std::holds_alternative<LtPackageCatalog>(first)) << std::get<std::string>(first);
  // At 299,999 ms the entry is still served and the host has seen one request. The next
  // millisecond makes it 300,000, exactly five minutes, and the entry has expired.
  now += std::chrono::milliseconds(299'999);
  ASSERT_TRUE(std::holds_alternative<LtPackageCatalog>(fetch_lt_package_catalog(host_.service(), false, clock)));
  EXPECT_EQ(host_.count("/sorvantide/languagetool/index.json"), 1u);
  now += std::chrono::milliseconds(1);
  ASSERT_TRUE(std::holds_alternative<LtPackageCatalog>(fetch_lt_package_catalog(host_.service(), false, clock)));
  EXPECT_EQ(host_.count("/sorvantide/languagetool/index.json"), 2u);

  // The cache was refilled just now, yet both forced calls reach the host, which brings the total
  // to four requests.
  fetch_lt_package_catalog(host_.service(), true, clock);
  fetch_lt_package_catalog(host_.service(), true, clock);
  const auto requests = host_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[0].query_refresh.empty());
  // A forced request carries a refresh value in its query and the first, unforced one does not.
  // The value has to differ between calls, so no two forced requests share an address.
  EXPECT_EQ(requests[2].query_refresh.size(), 36u);
  EXPECT_NE(requests[2].query_refresh, requests[3].query_refresh);
  for (const auto& r : requests) EXPECT_EQ(r.cache_control, "no-cache");
}

TEST_F(CatalogFetch, FollowsRedirectsOnlyToHttpsOnTheSameHost) {
  const std::string index = "/sorvantide/languagetool/index.json";
  // The same catalog is served under a second path, so following the redirect ends in a normal
  // success.
  host_.put("/moved/index.json", host_.file(index));
  host_.script_next(index, [](const auto&, auto& res) { res.set_redirect("https://packages.test/moved/index.json"); });
  EXPECT_EQ(fetch_error(host_.service()), "(fetched)");

  host_.script_next(index, [](const auto&, auto& res) { res.set_redirect("https://other.test/moved/index.json"); });
  // A redirect that is not followed ends in the invalid format message, not in the request failure
  // that a 503 gives.
  EXPECT_EQ(fetch_error(host_.service()).rfind("LanguageTool 下载清单格式无效: ", 0), 0u);
  host_.script_next(index, [](const auto&, auto& res) { res.set_redirect("http://packages.test/moved/index.json"); });
  EXPECT_EQ(fetch_error(host_.service()).rfind("LanguageTool 下载清单格式无效: ", 0), 0u);
  // Only the first redirect may have reached the new path; a second request there would mean that
  // the plain http one was followed.
  EXPECT_EQ(host_.count("/moved/index.json"), 1u);

  // A loop ends at the hop cap with the last redirect as the answer.
  for (int i = 0; i < 12; ++i) {
    // If all twelve were followed, the request after them would get the real catalog and the check
    // below would fail, so the cap has to lie within this number.
    host_.script_next(index, [](const auto&, auto& res) { res.set_redirect("https://packages.test/sorvantide/languagetool/index.json"); });
  }
  EXPECT_EQ(fetch_error(host_.service()).rfind("LanguageTool 下载清单格式无效: ", 0), 0u);
}

TEST_F(CatalogFetch, ReportsEachFailureWithItsMessage) {
  const std::string index = "/sorvantide/languagetool/index.json";
  host_.script_next(index, [](const auto&, auto& res) { res.status = 503; });
  EXPECT_EQ(fetch_error(host_.service()), "LanguageTool 下载清单请求失败: HTTP status 503 Service Unavailable");
  host_.script_next(index, [](const auto&, auto& res) { res.set_content("{not json", "application/json"); });
  EXPECT_EQ(fetch_error(host_.service()).rfind("LanguageTool 下载清单格式无效: ", 0), 0u);
  // This catalog parses well and fails only in validation, whose message is passed on without the
  // invalid format prefix.
  auto bad = testing::catalog_json({testing::core_package()});
  host_.script_next(index, [&](const auto&, auto& res) { res.set_content(bad.dump(), "application/json"); });
  EXPECT_EQ(fetch_error(host_.service()), "下载清单至少需要包含一个语言包。");
  // An endless answer is cut off instead of being collected: a valid catalog padded
  // with white space far past any real catalog's size.
  const std::string padded = host_.file(index) + std::string(5u << 20, ' ');
  // The padding alone is 5,242,880 bytes against a limit of 4,194,304. White space after a JSON
  // value is legal, so the size is the only reason to refuse this answer.
  host_.script_next(index, [&](const auto&, auto& res) { res.set_content(padded, "application/json"); });
  EXPECT_EQ(fetch_error(host_.service()), "LanguageTool 下载清单格式无效: the answer is larger than 4194304 bytes");

  // TLS is verified: without the test CA the service's certificate is not trusted.
  auto untrusted = host_.service();
  // Only this copy of the service loses the test CA, so the later calls still connect.
  untrusted.test_ca_file.clear();
  EXPECT_EQ(fetch_error(untrusted).rfind("无法连接 LanguageTool 下载服务器: ", 0), 0u);

  // A failed fetch leaves the cache as it was: the earlier good catalog still serves.
  EXPECT_EQ(fetch_error(host_.service(), false), "(fetched)");
  // The unforced call above has filled the cache. The forced call now meets the 500 and fails, and
  // the unforced one after it must still return a catalog.
  host_.script_next(index, [](const auto&, auto& res) { res.status = 500; });
  EXPECT_NE(fetch_error(host_.service(), true), "(fetched)");
  EXPECT_EQ(fetch_error(host_.service(), false), "(fetched)");
}

// Ids are compared with their case, so DE does not find de and the message repeats the id as it
// was asked for.
TEST(CatalogLookup, FindsTheFirstExactId) {
  const auto catalog = valid_catalog();
  EXPECT_EQ(std::get<LtPackageComponent>(find_catalog_component(catalog, "de")).id, "de");
  EXPECT_EQ(std::get<std::string>(find_catalog_component(catalog, "DE")), "下载清单中没有组件 DE。");
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
