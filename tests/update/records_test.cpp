// The update records (strict reading, declaration-order writing), semantic versions
// and the release checks.
#include <gtest/gtest.h>

#include "update/records.hpp"
#include "update/semver.hpp"
#include "update/update_service.hpp"

namespace sorvantide::update {
namespace {

// Checks the path a release takes from JSON text to the decision to offer it: reading and writing
// the records, parsing and ordering versions, validating a release against its origin, and
// comparing it with the running build. The readers return a variant of record or error text, so
// the tests ask which alternative is held. The writers are compared as whole strings, which fixes
// key order and spacing as well as values. The tests share no state; this row type serves the
// strict reading table, and the other tables declare their own.
struct ReadCase {
  const char* name;
  const char* json;
  bool accepted;
};

TEST(UpdateRecords, ReleaseReadingIsStrict) {
  // Leaving out notes or mandatory is fine, but an explicit null is not. The size limit is that of
  // an unsigned 64-bit number: 18446744073709551615 is read, and one more is refused instead of
  // wrapping to 0. The version is not checked at this stage, so "1" passes here although it is no
  // semantic version.
  const ReadCase cases[] = {
      {"all fields", R"({"version":"1.2.3","url":"u","file_name":"f","size":1024,"sha256":"s","notes":"n","mandatory":true})", true},
      {"without notes and mandatory", R"({"version":"1.2.3","url":"u","file_name":"f","size":1024,"sha256":"s"})", true},
      {"extra key", R"({"version":"1.2.3","url":"u","file_name":"f","size":1024,"sha256":"s","channel":"beta"})", true},
      {"largest size", R"({"version":"1","url":"u","file_name":"f","size":18446744073709551615,"sha256":"s"})", true},
      {"white space around", " \n{\"version\":\"1\",\"url\":\"u\",\"file_name\":\"f\",\"size\":1,\"sha256\":\"s\"}\n ", true},
      {"null notes", R"({"version":"1","url":"u","file_name":"f","size":1,"sha256":"s","notes":null})", false},
      {"null mandatory", R"({"version":"1","url":"u","file_name":"f","size":1,"sha256":"s","mandatory":null})", false},
      {"mandatory as number", R"({"version":"1","url":"u","file_name":"f","size":1,"sha256":"s","mandatory":1})", false},
      {"negative size", R"({"version":"1","url":"u","file_name":"f","size":-1,"sha256":"s"})", false},
      {"fractional size", R"({"version":"1","url":"u","file_name":"f","size":1.5,"sha256":"s"})", false},
      {"size as text", R"({"version":"1","url":"u","file_name":"f","size":"1024","sha256":"s"})", false},
      {"size too large", R"({"version":"1","url":"u","file_name":"f","size":18446744073709551616,"sha256":"s"})", false},
      {"version twice", R"({"version":"1","version":"2","url":"u","file_name":"f","size":1,"sha256":"s"})", false},
      {"missing sha256", R"({"version":"1","url":"u","file_name":"f","size":1})", false},
      {"null version", R"({"version":null,"url":"u","file_name":"f","size":1,"sha256":"s"})", false},
      {"trailing text", R"({"version":"1","url":"u","file_name":"f","size":1,"sha256":"s"} x)", false},
      {"an array", R"([1,2])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_release(c.json);
    // A row can fail in either direction, so the message first looks at which alternative is held;
    // std::get on the wrong one would throw.
    EXPECT_EQ(std::holds_alternative<Release>(read), c.accepted)
        << (std::holds_alternative<std::string>(read) ? std::get<std::string>(read) : "accepted");
  }
}

TEST(UpdateRecords, ReleaseDefaultsAreWrittenBackAndExtraKeysDropped) {
  // The unknown key comes first in the input, so the output shows both that it is dropped and that
  // the writer uses its own order.
  auto read = read_release(R"({"channel":"x","version":"1.2.3","url":"u","file_name":"f","size":1024,"sha256":"s"})");
  ASSERT_TRUE(std::holds_alternative<Release>(read));
  const auto& release = std::get<Release>(read);
  EXPECT_EQ(release.notes, "");
  EXPECT_FALSE(release.mandatory);
  EXPECT_EQ(write_release(release),
            R"({"version":"1.2.3","url":"u","file_name":"f","size":1024,"sha256":"s","notes":"","mandatory":false})");
}

TEST(UpdateRecords, ResolvedAndVersionCacheReading) {
  // Both readers get the same text. Resolved needs only a boolean recognized and takes null for an
  // absent value; VersionCache needs both of its strings and refuses null. The row without
  // recognized therefore fails the first reader and passes the second.
  const struct {
    const char* name;
    const char* json;
    bool resolved_accepted;
    bool cache_accepted;
  } cases[] = {
      {"only recognized", R"({"recognized":false})", true, false},
      {"nulls", R"({"recognized":true,"version":null,"sha256":null})", true, false},
      {"without recognized", R"({"version":"1.0.0","sha256":"ab"})", false, true},
      {"cache with only sha256", R"({"sha256":"ab"})", false, false},
      {"recognized as text", R"({"recognized":"true"})", false, false},
      {"cache version null", R"({"sha256":"ab","version":null})", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::holds_alternative<Resolved>(read_resolved(c.json)), c.resolved_accepted);
    EXPECT_EQ(std::holds_alternative<VersionCache>(read_version_cache(c.json)), c.cache_accepted);
  }
  auto resolved = std::get<Resolved>(read_resolved(R"({"recognized":false})"));
  EXPECT_FALSE(resolved.version);
  EXPECT_FALSE(resolved.sha256);
}

TEST(UpdateRecords, StatusIsWrittenCompactInDeclarationOrder) {
  UpdateStatus empty;
  // Absent optional values are written as null, except warning, whose key is left out altogether.
  EXPECT_EQ(write_update_status(empty),
            R"({"development":false,"current_version":null,"recognized":false,"latest":null,"update_available":false})");
  UpdateStatus full;
  full.current_version = "1.0.0";
  full.recognized = true;
  // The values are given by position, so reordering the fields of Release breaks this line as well
  // as the JSON. The line break in the notes must come out as an escape, while the Chinese warning
  // below stays as plain UTF-8.
  full.latest = Release{"1.1.0", "u", "Sorvantide.exe", 600, "ab", "line1\nline2", true};
  full.update_available = true;
  full.warning = "暂时无法连接更新服务。";
  EXPECT_EQ(write_update_status(full),
            R"({"development":false,"current_version":"1.0.0","recognized":true,"latest":{"version":"1.1.0","url":"u",)"
            R"("file_name":"Sorvantide.exe","size":600,"sha256":"ab","notes":"line1\nline2","mandatory":true},)"
            R"("update_available":true,"warning":"暂时无法连接更新服务。"})");
  EXPECT_EQ(write_version_cache({"ab", "1.0.0"}), R"({"sha256":"ab","version":"1.0.0"})");
}

TEST(SemanticVersions, ValidForms) {
  // Leading zeros are refused in the three main numbers and in numeric pre-release parts
  // (1.2.3-01), but allowed in build metadata (+001). The last row is too large for 64 bits and
  // must be refused, not cut down.
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"0.0.0", true},         {"1.2.3", true},          {"10.20.30", true},       {"1.0.0-alpha", true},
      {"1.0.0-alpha.1", true}, {"1.0.0-0.3.7", true},    {"1.0.0-x-y-z.--", true}, {"1.0.0+20130313144700", true},
      {"1.0.0-beta+exp.sha.5114f85", true}, {"1.0.0+001", true},
      {"1.2", false},          {"1.2.3.4", false},       {"01.2.3", false},        {"1.02.3", false},
      {"1.2.03", false},       {"v1.2.3", false},        {" 1.2.3", false},        {"1.2.3 ", false},
      {"1.2.3-", false},       {"1.2.3-01", false},      {"1.2.3-a..b", false},    {"1.2.3+", false},
      {"1.2.3-a_b", false},    {"", false},              {"99999999999999999999.0.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_semantic_version(c.text), c.valid);
  }
}

TEST(SemanticVersions, Ordering) {
  // Each pair: left < right.
  const std::pair<const char*, const char*> ascending[] = {
      {"1.2.9", "1.3.0-beta.1"},     {"1.3.0-beta.1", "1.3.0"},       {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-alpha.beta", "1.0.0-beta"}, {"1.0.0-beta", "1.0.0-beta.2"},
      {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-beta.11", "1.0.0-rc.1"}, {"1.0.0-rc.1", "1.0.0"},
      {"1.9.0", "1.10.0"},           {"1.0.0+a", "1.0.0+b"},          {"1.0.0", "1.0.0+build"},
      {"2.0.0", "10.0.0"},
  };
  // Numeric parts compare as numbers: beta.2 is below beta.11 because 2 < 11, though as text "11"
  // would sort first. Build metadata takes part in the order too, unlike in the semver standard,
  // so 1.0.0 is below 1.0.0+build.
  for (const auto& [low, high] : ascending) {
    SCOPED_TRACE(std::string(low) + " < " + high);
    const auto a = parse_semantic_version(low);
    const auto b = parse_semantic_version(high);
    // Stops before an empty optional is dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_LT(compare_semantic_versions(*a, *b), 0);
    EXPECT_GT(compare_semantic_versions(*b, *a), 0);
  }
  EXPECT_EQ(compare_semantic_versions(*parse_semantic_version("1.0.0+x"), *parse_semantic_version("1.0.0+x")), 0);
}

TEST(ReleaseChecks, ValidationTable) {
  const std::string origin = "https://updates.example";
  const std::string digest(64, 'a');
  // Builds a new valid release for each row, so that one row's change cannot reach the next.
  const auto base = [&] {
    return Release{"1.2.3", origin + "/download/sorvantide/1.2.3/Sorvantide.exe", "Sorvantide.exe", 4096, digest, "", false};
  };
  const struct {
    const char* name;
    // Alters one field of the valid release. Both size limits are inclusive: 512 bytes and 95 *
    // 1,048,576 = 99,614,720 bytes. The URL has to match origin, version and file name exactly,
    // including case and slashes.
    std::function<void(Release&)> change;
    bool valid;
  } cases[] = {
      {"as published", [](Release&) {}, true},
      {"upper-case digest", [](Release& r) { r.sha256 = std::string(64, 'F'); }, true},
      {"size 512", [](Release& r) { r.size = 512; }, true},
      {"size 95 MiB", [](Release& r) { r.size = 99'614'720; }, true},
      {"size 511", [](Release& r) { r.size = 511; }, false},
      {"size 95 MiB + 1", [](Release& r) { r.size = 99'614'721; }, false},
      {"63 digits", [](Release& r) { r.sha256 = std::string(63, 'a'); }, false},
      {"non-hex digit", [](Release& r) { r.sha256 = std::string(63, 'a') + "g"; }, false},
      {"file name case", [](Release& r) { r.file_name = "sorvantide.exe"; }, false},
      {"url case", [&](Release& r) { r.url = origin + "/download/sorvantide/1.2.3/sorvantide.exe"; }, false},
      {"url extra slash", [&](Release& r) { r.url = origin + "/download/sorvantide//1.2.3/Sorvantide.exe"; }, false},
      {"url other version", [&](Release& r) { r.url = origin + "/download/sorvantide/1.2.4/Sorvantide.exe"; }, false},
      {"url other origin", [](Release& r) { r.url = "https://elsewhere.example/download/sorvantide/1.2.3/Sorvantide.exe"; }, false},
      {"invalid version", [](Release& r) { r.version = "1.2"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Release release = base();
    c.change(release);
    const auto reason = validate_release(release, origin);
    // validate_release returns the reason for a refusal, so an empty optional means the release is
    // valid.
    EXPECT_EQ(!reason.has_value(), c.valid) << reason.value_or("");
  }
}

TEST(ReleaseChecks, NewerReleaseRule) {
  const std::string running(64, 'a');
  const auto release = [](const char* version, std::string digest) {
    return std::optional<Release>(Release{version, "u", "Sorvantide.exe", 1024, std::move(digest), "", false});
  };
  // A pre-release counts as newer when its version orders higher: 1.3.0-beta.1 is above 1.2.9.
  EXPECT_TRUE(is_newer_release("1.2.9", running, release("1.3.0-beta.1", std::string(64, 'b'))));
  EXPECT_FALSE(is_newer_release("1.3.0", running, release("1.3.0", std::string(64, 'b'))));
  EXPECT_FALSE(is_newer_release("1.3.1", running, release("1.3.0", std::string(64, 'b'))));
  // The digest equals the running one apart from letter case, so this is the same file and is not
  // offered, even though 2.0.0 is above 1.0.0.
  EXPECT_FALSE(is_newer_release("1.0.0", running, release("2.0.0", std::string(64, 'A'))));
  // Without a known current version there is nothing to compare with, and the answer is false.
  EXPECT_FALSE(is_newer_release(std::nullopt, running, release("2.0.0", std::string(64, 'b'))));
  EXPECT_FALSE(is_newer_release("1.0.0", running, std::nullopt));
}

}  // namespace
}  // namespace sorvantide::update
