// The update check against a loopback HTTPS stand-in of the update service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "update/current_version.hpp"
#include "update/update_service.hpp"
#include "update_test_support.hpp"

namespace sorvantide::update {
namespace {

using testing::StandInUpdateService;
using testing::read_file;
using testing::write_file;

// Runs update checks against a scripted local server and compares the returned status, the cache
// file and the version slot. The fixture writes a small executable, takes its digest and clears
// the slot; a test then sets the server's answers, builds a service and lets it check on the
// shared executor. Answers must be set before the check runs. The slot is reached through free
// functions and so outlives a fixture, which is why looping cases that could store a version clear
// it themselves.
constexpr const char* kUnreachable = "暂时无法连接更新服务。";

class UpdateCheck : public ::testing::Test {
 protected:
  // The digest is taken here once, so digest_ keeps describing these first contents even after a
  // test rewrites the file. The data folder is only named, not created, which lets a test prove
  // that the service left it alone.
  UpdateCheck() : folder_("sorvantide-update-check") {
    executable_ = folder_ / "Sorvantide.exe";
    write_file(executable_, "the running build");
    digest_ = testing::digest_of(executable_);
    data_root_ = folder_ / "data";
    clear_current_app_version();
  }

  // Passing nullopt stands for a machine without a data folder, so the parameter has to stay
  // optional.
  UpdateService make_service(std::optional<std::filesystem::path> data_root) {
    return UpdateService(testing::test_settings(stand_in_, executable_, data_root));
  }
  // For checks that are expected to succeed. A failure is recorded without ending the test and an
  // empty status is returned, so the caller's own expectations still run; tests that expect a
  // failure call check_for_update directly.
  UpdateStatus check(UpdateService& service) {
    auto outcome = service.check_for_update(executor_);
    if (auto* failure = failure_of(outcome)) {
      ADD_FAILURE() << failure->text;
      return {};
    }
    return std::get<UpdateStatus>(outcome);
  }
  std::filesystem::path cache_file() const { return data_root_ / "Sorvantide" / "update-version.json"; }
  // The record is joined as plain text without escaping, so neither argument may hold quotes or
  // backslashes. The parent folder is created first because the constructor leaves it missing.
  void write_cache(const std::string& digest, const std::string& version) {
    std::filesystem::create_directories(cache_file().parent_path());
    write_file(cache_file(), R"({"sha256":")" + digest + R"(","version":")" + version + R"("})");
  }
  // 1.3.0 is above every current version used here, and the digest of 64 b's differs from the
  // running file's, so neither comparison stands in the way of an offer.
  OrderedJson newer_release() const { return stand_in_.release("1.3.0", std::string(64, 'b'), 4096); }

  testing::TestFolder folder_;
  std::filesystem::path executable_;
  std::filesystem::path data_root_;
  std::string digest_;
  StandInUpdateService stand_in_;
  // Declared last and therefore destroyed first, before the server and the folder that its work
  // uses.
  util::Executor executor_{2, 2};
};

TEST_F(UpdateCheck, RecognisedBuildWithNewerReleaseStoresItsVersion) {
  stand_in_.resolve_to(digest_, "1.2.9");
  stand_in_.publish(newer_release());
  auto service = make_service(data_root_);
  const auto status = check(service);
  EXPECT_TRUE(status.recognized);
  EXPECT_EQ(status.current_version, "1.2.9");
  ASSERT_TRUE(status.latest);
  EXPECT_EQ(status.latest->version, "1.3.0");
  EXPECT_TRUE(status.update_available);
  EXPECT_FALSE(status.warning);
  EXPECT_EQ(current_app_version(), "1.2.9");
  // The cache is compared as exact text, so the key order and the absence of whitespace are part
  // of what is checked.
  EXPECT_EQ(read_file(cache_file()), R"({"sha256":")" + digest_ + R"(","version":"1.2.9"})");
  const auto seen = stand_in_.seen();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "/api/update/resolve?product=sorvantide&sha256=" + digest_), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "/api/update/latest?product=sorvantide"), seen.end());
}

// A 404 is a definite answer that the build is unknown, so an earlier version must go from both
// the file and the slot. A server error, by contrast, leaves the cache in place.
TEST_F(UpdateCheck, UnknownDigestClearsCacheAndSlotWithoutWarning) {
  write_cache(digest_, "1.0.0");
  // Seeds the slot, so that finding it empty at the end shows it was cleared and not just never
  // filled.
  store_current_app_version("1.0.0");
  stand_in_.answer("/api/update/resolve", {404, "{}"});
  stand_in_.publish(newer_release());
  auto service = make_service(data_root_);
  const auto status = check(service);
  EXPECT_FALSE(status.recognized);
  EXPECT_FALSE(status.current_version);
  EXPECT_FALSE(status.warning);
  EXPECT_TRUE(status.latest);
  // The release is still reported, but without a known current version there is nothing to compare
  // it with, so no update is offered.
  EXPECT_FALSE(status.update_available);
  EXPECT_FALSE(std::filesystem::exists(cache_file()));
  EXPECT_FALSE(current_app_version());
}

TEST_F(UpdateCheck, UnreachableServiceKeepsTheCachedVersion) {
  write_cache(digest_, "1.2.0");
  auto settings = testing::test_settings(stand_in_, executable_, data_root_);
  settings.service_address = "https://127.0.0.1:1";  // nothing listens there
  UpdateService service(settings);
  const auto status = check(service);
  EXPECT_TRUE(status.recognized);
  EXPECT_EQ(status.current_version, "1.2.0");
  EXPECT_EQ(status.warning, kUnreachable);
  // The cache supplies only the current version; the latest release comes from the same
  // unreachable address, so there is nothing to offer.
  EXPECT_FALSE(status.update_available);
  EXPECT_EQ(current_app_version(), "1.2.0");
}

// A FIFO in the cache's place once held the check for good; a folder, a huge file or a
// record nested without end is no cache either. The check goes on as without one.
TEST_F(UpdateCheck, ACacheThatIsNoRegularSmallFileIsPassedOver) {
  auto settings = testing::test_settings(stand_in_, executable_, data_root_);
  settings.service_address = "https://127.0.0.1:1";  // nothing listens there
  UpdateService baseline(settings);
  // Runs before any cache exists. Its result is the yardstick for each case below, so the loop
  // needs no fixed values of its own.
  const auto without_cache = check(baseline);
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> put;
  };
  // The nested record carries the right digest and a valid version before its unclosed brackets,
  // so a reader that accepted the beginning would report 1.2.0 and differ from the baseline.
  const Case cases[] = {
      {"a FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
      {"a 200 MB file", [](const std::filesystem::path& file) { write_file(file, "{"); std::filesystem::resize_file(file, 200'000'000); }},
      {"deep nesting", [this](const std::filesystem::path& file) {
         write_file(file, R"({"sha256":")" + digest_ + R"(","version":"1.2.0","x":)" + std::string(100'000, '['));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases leave a pipe, a folder or a file at the same path; remove_all copes with each, and
    // with nothing there on the first round.
    std::filesystem::remove_all(cache_file());
    std::filesystem::create_directories(cache_file().parent_path());
    c.put(cache_file());
    clear_current_app_version();
    UpdateService service(settings);
    const auto status = check(service);
    EXPECT_EQ(status.recognized, without_cache.recognized);
    EXPECT_EQ(status.current_version, without_cache.current_version);
    EXPECT_EQ(status.warning, without_cache.warning);
  }
}

// Each case breaks one condition: a digest of 64 c's belongs to another file, and 1.2 has two
// parts where accepted versions have three. With both requests answered by 500, nothing definite
// is learned, so the file must stay byte for byte as it was.
TEST_F(UpdateCheck, CacheOfAnotherDigestOrWithAnInvalidVersionIsIgnoredAndKept) {
  const struct {
    const char* name;
    std::string digest;
    std::string version;
  } cases[] = {{"another digest", std::string(64, 'c'), "1.2.0"}, {"invalid version", digest_, "1.2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_cache(c.digest, c.version);
    const std::string before = read_file(cache_file());
    stand_in_.answer("/api/update/resolve", {500, "oops"});
    stand_in_.answer("/api/update/latest", {500, "oops"});
    auto service = make_service(data_root_);
    const auto status = check(service);
    EXPECT_FALSE(status.recognized);
    EXPECT_FALSE(status.current_version);
    EXPECT_EQ(status.warning, kUnreachable);
    EXPECT_FALSE(status.update_available);
    EXPECT_EQ(read_file(cache_file()), before);
  }
}

TEST_F(UpdateCheck, WithoutDataFolderNoCacheIsTouched) {
  stand_in_.resolve_to(digest_, "1.2.9");
  stand_in_.publish(newer_release());
  auto service = make_service(std::nullopt);
  const auto status = check(service);
  EXPECT_TRUE(status.update_available);
  // The fixture never creates this folder, so its existence would mean that the service had.
  EXPECT_FALSE(std::filesystem::exists(data_root_));
}

// Only the digest in another letter case is accepted. A 200 answer saying the build is not
// recognized gives a warning, unlike the 404 in the test above.
TEST_F(UpdateCheck, ResolveAnswersThatAreNotAccepted) {
  const struct {
    const char* name;
    StandInUpdateService::Reply reply;
    bool recognized;
  } cases[] = {
      {"digest in upper case", {200, R"({"recognized":true,"version":"1.2.9","sha256":")" + [&] {
                                  // Works on a copy, so digest_ stays in lower case for the later
                                  // cases; digits are unchanged, as in a1f becoming A1F.
                                  std::string upper = digest_;
                                  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
                                  return upper;
                                }() + R"("})"},
       true},
      {"another digest", {200, R"({"recognized":true,"version":"1.2.9","sha256":")" + std::string(64, 'c') + R"("})"}, false},
      {"not recognized", {200, R"({"recognized":false})"}, false},
      {"invalid version", {200, R"({"recognized":true,"version":"1.2","sha256":")" + digest_ + R"("})"}, false},
      {"malformed body", {200, "not json"}, false},
      {"server error", {503, "{}"}, false},
  };
  stand_in_.publish(newer_release());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_current_app_version();
    // The accepted first case stores 1.2.9 in the cache. Left there, it could serve as a fallback
    // and make the refused answers look recognized.
    std::filesystem::remove_all(data_root_);
    stand_in_.answer("/api/update/resolve", c.reply);
    auto service = make_service(data_root_);
    const auto status = check(service);
    EXPECT_EQ(status.recognized, c.recognized);
    // The latest release is always answered properly here, so a warning can only come from the
    // resolve answer, and one flag settles all three expectations.
    EXPECT_EQ(status.warning.has_value(), !c.recognized);
    EXPECT_EQ(status.update_available, c.recognized);
  }
}

// Resolve keeps succeeding, so the build stays recognized throughout. A 404 means that nothing is
// published and is no cause for a warning, while a server error or a redirect is.
TEST_F(UpdateCheck, LatestReleaseAnswers) {
  stand_in_.resolve_to(digest_, "1.2.9");
  const struct {
    const char* name;
    StandInUpdateService::Reply reply;
    bool warning;
  } cases[] = {
      {"nothing published", {404, "{}"}, false},
      {"server error", {500, "{}"}, true},
      {"redirect", {302, "", false, "/elsewhere"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stand_in_.answer("/api/update/latest", c.reply);
    auto service = make_service(data_root_);
    const auto status = check(service);
    EXPECT_FALSE(status.latest);
    EXPECT_EQ(status.warning.has_value(), c.warning);
    EXPECT_TRUE(status.recognized);
    EXPECT_FALSE(status.update_available);
  }
}

TEST_F(UpdateCheck, InvalidPublishedReleaseFailsTheCheck) {
  stand_in_.resolve_to(digest_, "1.2.9");
  auto release = newer_release();
  // Only the size changes from a record that other tests accept with 4096, so the size alone makes
  // it invalid.
  release["size"] = 511;
  stand_in_.publish(release);
  auto service = make_service(data_root_);
  auto outcome = service.check_for_update(executor_);
  ASSERT_TRUE(failure_of(outcome));
  EXPECT_EQ(failure_of(outcome)->text, "更新信息无效，请联系发布者。");

  // The JSON stops before its value. This also fails the whole check, but with a text other than
  // the one for a well-formed record with bad contents.
  stand_in_.answer("/api/update/latest", {200, "{\"version\":"});
  outcome = service.check_for_update(executor_);
  ASSERT_TRUE(failure_of(outcome));
  EXPECT_NE(failure_of(outcome)->text, "更新信息无效，请联系发布者。");
}

TEST_F(UpdateCheck, ReleaseOfTheRunningBuildIsNotOffered) {
  stand_in_.resolve_to(digest_, "1.2.9");
  std::string upper = digest_;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  // By version alone 1.3.0 would be offered over 1.2.9. The digest matches the running file except
  // for letter case, and that has to be enough to withhold it.
  stand_in_.publish(stand_in_.release("1.3.0", upper, 4096));
  auto service = make_service(data_root_);
  EXPECT_FALSE(check(service).update_available);
}

TEST_F(UpdateCheck, ExecutableIsHashedOncePerProcess) {
  stand_in_.answer("/api/update/resolve", {404, "{}"});
  auto service = make_service(data_root_);
  (void)check(service);
  write_file(executable_, "a build replaced on disk");
  (void)check(service);
  const auto seen = stand_in_.seen();
  const std::string expected = "/api/update/resolve?product=sorvantide&sha256=" + digest_;
  // A count of two shows that both checks sent a request and that the second still carried the
  // digest from before the file was rewritten.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), expected), 2);
}

TEST_F(UpdateCheck, IdentityFailureIsKeptForTheProcess) {
  std::filesystem::remove(executable_);
  auto service = make_service(data_root_);
  auto first = service.check_for_update(executor_);
  ASSERT_TRUE(failure_of(first));
  write_file(executable_, "back again");
  auto second = service.check_for_update(executor_);
  ASSERT_TRUE(failure_of(second));
  EXPECT_EQ(failure_of(first)->text, failure_of(second)->text);
  // No request went out, so the digest is taken before the service is contacted, and restoring the
  // file does not bring a second attempt.
  EXPECT_TRUE(stand_in_.seen().empty());
}

TEST_F(UpdateCheck, CertificatesAreVerified) {
  // Without the test CA the stand-in's certificate is not trusted: both requests fail.
  stand_in_.resolve_to(digest_, "1.2.9");
  // Both answers are set up to succeed, so the warning below can only come from the refused
  // certificate.
  stand_in_.publish(newer_release());
  auto settings = testing::test_settings(stand_in_, executable_, data_root_);
  settings.ca_file.clear();
  UpdateService service(settings);
  const auto status = check(service);
  EXPECT_EQ(status.warning, kUnreachable);
  EXPECT_FALSE(status.recognized);
  EXPECT_FALSE(status.update_available);
}

}  // namespace
}  // namespace sorvantide::update
