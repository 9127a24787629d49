/*
 * Runs the functions that read an installation from disk against small trees written into
 * temporary folders, without a host or a server. The state file, manifest and version files are
 * written as literal text, so malformed input can be tried as easily as good input. The two
 * language tests make the same pair of calls, with the last argument false for the managed layout
 * and true for the single-folder one.
 */
#include "languagetool_packages/install_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/test_folder.hpp"

namespace sorvantide::languagetool_packages {
namespace {

namespace fs = std::filesystem;
using sorvantide::testing::TestFolder;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(InstallState, ReadsWhatIsValidAndNothingElse) {
  struct Case {
    const char* text;
    bool readable;
    std::optional<std::string> core;
  };
  // One bad part makes the whole state unreadable: a missing or negative schemaVersion, or
  // languages given as an array. A missing coreVersion is accepted and reads as absent.
  const Case cases[] = {
      {R"({"schemaVersion": 1})", true, std::nullopt},
      {R"({"schemaVersion": 1, "coreVersion": "6.6", "languages": {"de": "6.6"}})", true, "6.6"},
      {R"({"coreVersion": "6.6"})", false, std::nullopt},
      {R"({"schemaVersion": -1})", false, std::nullopt},
      {R"({"schemaVersion": 1, "languages": ["de"]})", false, std::nullopt},
      {"not json", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestFolder root("lt-state");
    write(root / "install-state.json", c.text);
    const auto state = read_install_state(root.path());
    EXPECT_EQ(state.has_value(), c.readable);
    if (state) {
      EXPECT_EQ(state->core_version, c.core);
    }
  }
}

TEST(InstalledLanguages, ManagedLayoutKeepsValidCodesWithAFolder) {
  TestFolder root("lt-langs");
  // The state and the folders have to agree: fr is listed but has no folder, while DE and deu1
  // have folders but are not valid codes. That leaves de and en, returned in sorted order.
  write(root / "install-state.json",
        R"({"schemaVersion": 1, "languages": {"en": "6.6", "de": "6.6", "DE": "6.6", "deu1": "6.6", "fr": "6.6"},
            "languageCodes": {"en": ["en-US", "DE-de"], "fr": []}})");
  for (const char* code : {"de", "en", "DE", "deu1"}) fs::create_directories(root / "languages" / code);
  EXPECT_EQ(installed_language_packages(root.path(), false), (std::vector<std::string>{"de", "en"}));
  // en's own list first, de falls back to the built-in tags (DE-de already there), fr serves nothing.
  EXPECT_EQ(resolve_supported_languages(root.path(), {"en", "de", "fr"}, false),
            (std::vector<std::string>{"en-US", "DE-de", "de-AT", "de-CH"}));
}

TEST(InstalledLanguages, SingleFolderLayoutReadsManifestThenRuleFolders) {
  TestFolder root("lt-legacy");
  write(root / "manifest.json", R"({"version": "6.6-SNAPSHOT", "supportedLanguages": ["de-DE", "de_AT", "EN-us"]})");
  for (const char* code : {"de", "fr", "Zh"}) fs::create_directories(root / "server/org/languagetool/rules" / code);
  auto codes = installed_language_packages(root.path(), true);
  // Guards the two indexed reads and the begin() + 2 below, which need at least two entries.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ((std::vector<std::string>{codes[0], codes[1]}), (std::vector<std::string>{"de", "en"}));
  // The manifest gives de and en in its own order. The rule folders then add fr and zh (from "Zh",
  // lowercased) without repeating de. Directory order is unspecified, so that tail is sorted
  // before comparing.
  std::sort(codes.begin() + 2, codes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"de", "en", "fr", "zh"}));
  EXPECT_EQ(read_manifest_version(root.path(), true), "6.6");
  // "de_AT" is not a tag; tags follow the codes' order.
  EXPECT_EQ(resolve_supported_languages(root.path(), {"en", "de"}, true), (std::vector<std::string>{"EN-us", "de-DE"}));
}

TEST(PackageVersion, IsTrimmedAndEmptyCountsAsAbsent) {
  TestFolder root("lt-version");
  write(root / "core" / "package-version.txt", "  6.6.2\n");
  write(root / "languages" / "de" / "package-version.txt", " \n");
  EXPECT_EQ(read_core_package_version(root.path()), "6.6.2");
  EXPECT_EQ(read_package_version(root / "languages" / "de"), std::nullopt);
  EXPECT_EQ(read_package_version(root / "missing"), std::nullopt);
}

TEST(LanguageTags, FollowTheCatalogsRule) {
  // The first part has two or three letters, and later parts follow single hyphens. "oxendict"
  // with eight characters passes, while the nine of "ABCDEFGHI" are too many.
  for (const char* good : {"de", "deu", "de-DE", "en-GB-oxendict", "zh-Hans-CN"}) {
    SCOPED_TRACE(good);
    EXPECT_TRUE(is_valid_language_tag(good));
  }
  for (const char* bad : {"", "d", "deut", "de_AT", "de-", "-de", "de--AT", "de-ABCDEFGHI", "1e"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_valid_language_tag(bad));
  }
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
