// The Chinese typographic rules: halfwidth punctuation in Chinese prose, extra spaces,
// punctuation runs, invisible characters, unpaired Chinese quotes, untranslated Latin words
// and repeated Han characters.
#include <gtest/gtest.h>

#include "local_qa/chinese/chinese_text.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::chinese {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;
using testing::term;

struct Case {
  std::string name;
  RunSpec run;
  std::vector<std::string> expected;
};

void expect_cases(std::vector<Case>& cases, std::vector<RuleKey> rules) {
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run.rules = rules;
    EXPECT_EQ(summary(c.run.issues()), c.expected);
  }
}

RunSpec zh(std::string source, std::string target) { return RunSpec{{{std::move(source), std::move(target)}}}; }

std::string width(std::string shown, std::string suggested) {
  return "chinese_punctuation_width minor Chinese Punctuation Width | Chinese prose uses halfwidth punctuation “" + shown +
         "”. Consider “" + suggested + "”; verify the formatting.";
}

TEST(ChinesePunctuationWidth, HalfwidthMarksInChineseProse) {
  std::vector<Case> cases = {
      {"comma between Han", zh("Pumps, valves", "泵,阀门"), {width(",", "，")}},
      {"decimal comma", zh("3,5 mm", "长度为3,5毫米"), {}},
      {"ratio", zh("ratio 1:2", "比例为1:2的混合物"), {}},
      {"file name", zh("Open a,b.txt", "打开文件a,b.txt即可"), {}},
      {"citation", zh("Smith, Jones et al. showed", "Smith, Jones等人表明"), {}},
      {"Han in halfwidth brackets", zh("Chinese (text)", "中文(文本)内容"), {width("()", "（）")}},
      {"Latin in halfwidth brackets", zh("Use (ABC) now", "现在使用(ABC)设备"), {}},
      {"full stop closing a Han clause", zh("Done.", "完成."), {width(".", "。")}},
      {"ellipsis", zh("Wait...", "等待..."), {width("...", "……")}},
      {"Latin sentence inside Chinese", zh("Say Hello, world", "说 Hello, world 即可"), {}},
      {"straight quotes around Han", zh("Say \"yes\"", "说\"是\"即可"), {width("\"\"", "“”")}},
      {"address", zh("See http://a.com/x,y", "参见http://a.com/x,y"), {}},
      {"not a Chinese target", RunSpec{{{"Pumps, valves", "Pumpen,阀门"}}, {}, false, "en-US", "de-DE"}, {}},
  };
  expect_cases(cases, {RuleKey::chinese_punctuation_width});

  const auto issues = zh("Chinese (text)", "中文(文本)内容").issues();
  const auto found = std::find_if(issues.begin(), issues.end(),
                                  [](const QAIssue& i) { return i.rule == RuleKey::chinese_punctuation_width; });
  ASSERT_NE(found, issues.end());
  ASSERT_TRUE(found->target_highlights);
  ASSERT_EQ(found->target_highlights->size(), 2u);
  EXPECT_EQ((*found->target_highlights)[0].index, 2);
  EXPECT_EQ((*found->target_highlights)[1].index, 5);
  EXPECT_EQ(found->target_highlight, "(");
}

std::string text_issue(std::string rule, std::string category, std::string detail) {
  return rule + " minor " + category + " | Target: " + category + " (" + detail + ").";
}

TEST(ChineseText, SpacesRunsInvisibleCharactersAndQuotes) {
  std::vector<Case> cases = {
      {"space between Han", zh("Chinese text", "中文 文本"),
       {"chinese_extra_space minor Spacing issue | Target: Extra space in Chinese text ( )."}},
      {"ideographic space after a comma", zh("a, b", "甲，\u3000乙"),
       {"chinese_extra_space_near_punctuation minor Spacing issue | Target: Extra space near Chinese punctuation (\u3000)."}},
      {"space inside a Latin phrase", zh("Use Open File", "使用 Open File 命令"), {}},
      {"doubled full stop", zh("Done.", "完成。。"),
       {text_issue("chinese_punctuation_run", "Suspicious punctuation sequence", "。。")}},
      {"？！ is usual", zh("Really?!", "真的？！"), {}},
      {"zero width space", zh("Chinese text", "中文\u200B文本"),
       {text_issue("chinese_invisible_character", "Invisible character", "U+200B ZERO WIDTH SPACE")}},
      {"joiner inside an emoji", zh("Family", "家庭👨\u200D👩"), {}},
      {"unclosed quote", zh("He said \"go", "他说：“走"), {text_issue("chinese_unpaired_quote", "Unpaired Chinese quote", "“")}},
      {"paired quotes", zh("He said \"go\"", "他说：“走”"), {}},
      {"prime after a digit", zh("the 5' end", "5’端的序列"), {}},
      {"Japanese target without a language", RunSpec{{{"a", "日本語 のテキスト"}}, {}, false, "en-US", ""}, {}},
  };
  expect_cases(cases, {RuleKey::chinese_extra_space, RuleKey::chinese_extra_space_near_punctuation,
                       RuleKey::chinese_punctuation_run, RuleKey::chinese_invisible_character,
                       RuleKey::chinese_unpaired_quote});

  auto run = zh("Chinese text", "中文\u200B文本");
  run.rules = {RuleKey::chinese_invisible_character};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].target_highlight_index, 2);
  EXPECT_EQ(issues[0].suggestion, "Review this occurrence in context before changing it.");
}

TEST(ChineseText, SourceSideReportsInvisibleCharactersOnlyWithSourceErrors) {
  RunSpec run{{{"中文\u200B文本", "Chinese text"}}, {}, false, "zh-CN", "en-US"};
  run.rules = {RuleKey::chinese_invisible_character};
  const auto issues = run.issues();
  ASSERT_EQ(summary(issues),
            std::vector<std::string>{"chinese_invisible_character minor Invisible character | Source: Invisible character "
                                     "(U+200B ZERO WIDTH SPACE)."});
  EXPECT_EQ(issues[0].source_highlight_index, 2);
  run.options.source_errors = false;
  EXPECT_TRUE(run.issues().empty());
}

TEST(ChineseText, MessagesInTheInterfaceLanguage) {
  auto run = zh("Done.", "完成。。");
  run.rules = {RuleKey::chinese_punctuation_run};
  run.ui = UiLanguage::zh;
  EXPECT_EQ(summary(run.issues()), std::vector<std::string>{"chinese_punctuation_run minor 可疑的标点连用 | 译文：可疑的标点连用（。。）。"});
  run.ui = UiLanguage::fr;
  EXPECT_EQ(summary(run.issues()),
            std::vector<std::string>{"chinese_punctuation_run minor Suite de ponctuation suspecte | Cible : Suite de ponctuation "
                                     "suspecte (。。)."});
}

TEST(ChineseText, UnpairedQuoteClosedInTheNextSegmentOfTheParagraph) {
  RunSpec split{{Pair{"He said \"go", "他说：“走", "p1"}, Pair{"now\"", "现在”", "p1"}}};
  split.rules = {RuleKey::chinese_unpaired_quote};
  EXPECT_TRUE(split.issues().empty());
  // Still reported when the paragraph never closes it.
  RunSpec open{{Pair{"He said \"go", "他说：“走", "p1"}, Pair{"now", "现在", "p1"}}};
  open.rules = {RuleKey::chinese_unpaired_quote};
  EXPECT_EQ(open.issues().size(), 1u);
}

std::string foreign(std::string word) {
  return text_issue("chinese_foreign_word", "Possible untranslated foreign word", word);
}

TEST(ChineseText, ForeignWords) {
  std::vector<Case> cases = {
      {"untranslated English word", zh("Open the valve", "打开valve阀门"), {foreign("valve")}},
      {"author before et al", zh("Smith et al. showed this", "Smith等人表明了这一点"), {}},
      {"author with a year", zh("As Smith (2010) showed", "如Smith（2010）所示"), {}},
      {"abbreviation", zh("Use the API", "使用API接口"), {}},
      {"unit", zh("Add 5 mg", "加入5 mg药物"), {}},
      {"mixed case product", zh("Use iPhone", "使用iPhone"), {}},
      {"biological name", zh("the CRISPR system", "该CRISPR系统"), {}},
      {"glossary target", RunSpec{{{"Open the valve", "打开valve阀门"}}, {term("valve", "valve阀门")}}, {}},
      {"inside code", zh("Run `make all`", "运行`make all`命令"), {}},
      {"inside an address", zh("See www.example.com", "参见www.example.com网站"), {}},
  };
  expect_cases(cases, {RuleKey::chinese_foreign_word});
}

std::string repeat(std::string unit) {
  return "repeated_word minor Repeated Word | Possible consecutive word repetition in the target: “" + unit + "”.";
}

TEST(ChineseRepeats, RepeatedHanUnits) {
  std::vector<Case> cases = {
      {"doubled word", zh("We", "我们我们需要"), {repeat("我们")}},
      {"doubled adverbs", zh("Often", "往往如此，常常这样"), {}},
      {"compound across a word border", zh("especially among", "尤其其中一个"), {}},
      {"可以以", zh("can use", "可以以此为例"), {}},
      {"基基团 after a radical", zh("hydroxyl group", "羟基基团"), {}},
      {"doubled character", zh("the the", "这个个方法"), {repeat("个")}},
      {"blanks between", zh("We", "我们 我们需要"), {repeat("我们")}},
      {"Japanese target", RunSpec{{{"We", "我们我们"}}, {}, false, "en-US", "ja-JP"}, {}},
  };
  expect_cases(cases, {RuleKey::repeated_word});
}

TEST(ChineseRepeats, LongestRunAtEachPlace) {
  const auto found = find_chinese_repeats(u"好好好的东西东西");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].word, u"好");
  EXPECT_EQ(found[0].text, u"好好好");
  EXPECT_EQ(found[0].index, 0u);
  EXPECT_EQ(found[1].word, u"东西");
  EXPECT_EQ(found[1].index, 4u);
}

// Patent-style sentences translated correctly into Chinese: none of the Chinese rules fires.
TEST(ChineseText, CorrectPatentStyleTranslationsGiveNoFinding) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"The piston 10 moves 5 mm (see FIG. 1).", "活塞10移动5 mm（参见图1）。"},
      {"As Smith et al. (2010) described, the CRISPR system cuts DNA.", "如Smith等人（2010）所述，CRISPR系统切割DNA。"},
      {"The ratio A:B is 1:2, i.e., 0.5.", "A:B的比例为1:2，即0.5。"},
      {"Store the data in results.csv at C:\\data\\run1.", "将数据保存在C:\\data\\run1中的results.csv。"},
      {"The 5' end of SEQ ID NO: 3 binds (x + y).", "SEQ ID NO: 3的5’端结合(x + y)。"},
      {"Add 10 mg of the compound of formula (I).", "加入10 mg式(I)化合物。"},
  };
  for (const auto& [source, target] : pairs) {
    SCOPED_TRACE(target);
    RunSpec run = zh(source, target);
    run.rules = {RuleKey::chinese_punctuation_width, RuleKey::chinese_extra_space,
                 RuleKey::chinese_extra_space_near_punctuation, RuleKey::chinese_punctuation_run,
                 RuleKey::chinese_unpaired_quote, RuleKey::chinese_invisible_character,
                 RuleKey::chinese_foreign_word, RuleKey::repeated_word};
    EXPECT_EQ(summary(run.issues()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::chinese
