#include "languagetool/rule_files.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <set>
#include <sstream>

#include "languagetool/stand_in_install.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::languagetool {
namespace {

namespace fs = std::filesystem;
using sorvantide::testing::TestFolder;

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::path rule_file(const fs::path& root, const char* language) {
  return root / "sorvantide-rules" / "org" / "languagetool" / "rules" / language / "grammar_custom.xml";
}

TEST(RuleFiles, AFreshRootGetsBothFilesByteForByte) {
  TestFolder root("lt-rules");
  auto written = write_lt_rule_files(root / "fresh");
  ASSERT_TRUE(std::holds_alternative<fs::path>(written)) << std::get<std::string>(written);
  EXPECT_EQ(std::get<fs::path>(written), root / "fresh" / "sorvantide-rules");
  EXPECT_EQ(read_bytes(rule_file(root / "fresh", "de")), german_rule_file());
  EXPECT_EQ(read_bytes(rule_file(root / "fresh", "en")), english_rule_file());
}

TEST(RuleFiles, LineEndsAreCrLfForGermanAndLfForEnglish) {
  const std::string_view de = german_rule_file();
  const std::string_view en = english_rule_file();
  std::size_t bare_lf = 0;
  for (std::size_t i = 0; i < de.size(); ++i) {
    if (de[i] == '\n' && (i == 0 || de[i - 1] != '\r')) ++bare_lf;
  }
  EXPECT_EQ(bare_lf, 0u);
  EXPECT_NE(de.find("\r\n"), std::string_view::npos);
  EXPECT_EQ(en.find('\r'), std::string_view::npos);
}

TEST(RuleFiles, UnchangedFilesAreNotRewrittenAndEditedOnesAreRestored) {
  TestFolder root("lt-rules");
  ASSERT_TRUE(std::holds_alternative<fs::path>(write_lt_rule_files(root.path())));
  const auto de = rule_file(root.path(), "de");
  const auto en = rule_file(root.path(), "en");
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(de, old_time);
  fs::last_write_time(en, old_time);
  std::ofstream(en, std::ios::binary | std::ios::trunc) << "<rules/>";
  fs::last_write_time(en, old_time);

  ASSERT_TRUE(std::holds_alternative<fs::path>(write_lt_rule_files(root.path())));
  EXPECT_EQ(fs::last_write_time(de), old_time);
  EXPECT_NE(fs::last_write_time(en), old_time);
  EXPECT_EQ(read_bytes(en), english_rule_file());
}

TEST(RuleFiles, AGermanFileThatCannotBeWrittenFailsTheWriteAndLeavesEnglishAlone) {
  TestFolder root("lt-rules");
  // A folder in the file's place cannot be replaced by a file, whoever runs the test.
  fs::create_directories(rule_file(root.path(), "de"));
  auto written = write_lt_rule_files(root.path());
  ASSERT_TRUE(std::holds_alternative<std::string>(written));
  EXPECT_EQ(std::get<std::string>(written), "Cannot save LanguageTool supplementary rules: Is a directory");
  EXPECT_FALSE(fs::exists(rule_file(root.path(), "en")));
}

TEST(RuleFiles, AFolderThatCannotBeMadeFailsWithThePrepareMessage) {
  TestFolder root("lt-rules");
  sorvantide::testing::write_text(root / "sorvantide-rules", "a file where the folder should be");
  auto written = write_lt_rule_files(root.path());
  ASSERT_TRUE(std::holds_alternative<std::string>(written));
  EXPECT_EQ(std::get<std::string>(written).rfind("Cannot prepare LanguageTool supplementary rules: ", 0), 0u);
}

struct RuleSet {
  const char* language;
  std::string_view content;
  const char* category_name;
  std::size_t rules;
  const char* prefix;
};

TEST(RuleFiles, EachFileIsOneCategoryOfUniqueRulesWithExamples) {
  const RuleSet sets[] = {{"de", german_rule_file(), "Grammatik", 22, "SORVANTIDE_DE_"},
                          {"en", english_rule_file(), "Grammar", 17, "SORVANTIDE_EN_"}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.language);
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(set.content.data(), set.content.size());
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
    const auto rules = doc.child("rules");
    EXPECT_STREQ(rules.attribute("lang").value(), set.language);
    EXPECT_STREQ(rules.attribute("xsi:noNamespaceSchemaLocation").value(), "../../rules.xsd");
    const auto category = rules.child("category");
    EXPECT_STREQ(category.attribute("id").value(), "SORVANTIDE_GRAMMAR");
    EXPECT_STREQ(category.attribute("name").value(), set.category_name);
    EXPECT_FALSE(category.next_sibling("category"));
    std::set<std::string> ids;
    for (const auto rule : category.children("rule")) {
      const std::string id = rule.attribute("id").value();
      SCOPED_TRACE(id);
      EXPECT_EQ(id.rfind(set.prefix, 0), 0u);
      EXPECT_TRUE(ids.insert(id).second) << "repeated id";
      EXPECT_TRUE(rule.attribute("name"));
      EXPECT_TRUE(rule.child("pattern"));
      EXPECT_TRUE(rule.child("message"));
      bool flagged = false;
      bool left_alone = false;
      for (const auto example : rule.children("example")) {
        (example.attribute("correction") || example.child("marker") ? flagged : left_alone) = true;
      }
      EXPECT_TRUE(flagged && left_alone) << "needs a flagged and an untouched example";
    }
    EXPECT_EQ(ids.size(), set.rules);
  }
}

}  // namespace
}  // namespace sorvantide::languagetool
