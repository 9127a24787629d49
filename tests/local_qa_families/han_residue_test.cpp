// Han characters left in a Latin-script translation.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::chinese {
namespace {

using testing::RunSpec;
using testing::summary;
using testing::term;

// An unbroken run of Han characters is one finding, in target order: “外壳” gives a single finding
// for its two characters and “泵” gives a second. The rule stays silent when a glossary target term
// holds the characters, when the target language is itself written with Han characters, and inside
// web addresses or backtick code.
TEST(HanResidue, RunsOfHanInLatinTargets) {
  struct Case {
    std::string name;
    RunSpec run;
    std::vector<std::string> expected;
  };
  std::vector<Case> cases = {
      {"German target with 的",
       {{{"泵的外壳", "Das Gehäuse 的 Pumpe"}}, {}, false, "zh-CN", "de-DE"},
       {"han_residue minor Possible untranslated foreign word | Possible untranslated Han characters in the "
        "translation: “的”."}},
      {"two runs", {{{"泵的外壳", "Gehäuse 外壳 der 泵"}}, {}, false, "zh-CN", "en-US"},
       {"han_residue minor Possible untranslated foreign word | Possible untranslated Han characters in the "
        "translation: “外壳”.",
        "han_residue minor Possible untranslated foreign word | Possible untranslated Han characters in the "
        "translation: “泵”."}},
      {"a glossary target holds them", {{{"泵的外壳", "Das Gehäuse 的 Pumpe"}}, {term("外壳", "的")}, false, "zh-CN", "de-DE"}, {}},
      {"Chinese target", {{{"Housing", "外壳"}}, {}, false, "en-US", "zh-CN"}, {}},
      {"Japanese target", {{{"Housing", "外壳"}}, {}, false, "en-US", "ja-JP"}, {}},
      {"inside an address or code", {{{"见 www.例子.com", "Siehe www.例子.com und `变量`"}}, {}, false, "zh-CN", "de-DE"}, {}},
      {"language by name", {{{"泵", "Pumpe 泵"}}, {}, false, "zh-CN", "Deutsch"},
       {"han_residue minor Possible untranslated foreign word | Possible untranslated Han characters in the "
        "translation: “泵”."}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With one rule selected, the compared list holds only its findings, so an empty expectation
    // speaks for this rule alone.
    c.run.rules = {RuleKey::han_residue};
    EXPECT_EQ(summary(c.run.issues()), c.expected);
  }
  // The summary lines compared above carry rule, severity, category and message; highlight and
  // suggestion have to be read from the issue itself.
  RunSpec run{{{"泵的外壳", "Das Gehäuse 的 Pumpe"}}, {}, false, "zh-CN", "de-DE"};
  run.rules = {RuleKey::han_residue};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].target_highlight, "的");
  // The index counts characters, not UTF-8 bytes: “Das Gehäuse ” is twelve characters long, while
  // the two-byte ä would put a byte offset at 13.
  EXPECT_EQ(issues[0].target_highlight_index, 12);
  EXPECT_EQ(issues[0].suggestion,
            "Check whether these characters were intentionally retained; do not delete them automatically.");
}

}  // namespace
}  // namespace sorvantide::local_qa::chinese
