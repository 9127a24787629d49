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

// One table row. `expected` holds finished summary lines, and an empty list means that the rules
// under test must stay silent on this text.
struct Case {
  std::string name;
  RunSpec run;
  std::vector<std::string> expected;
};

// Takes the table by mutable reference because it writes the rule filter into each row's run
// before running it. A row therefore speaks only about the rules passed in, and any filter already
// set in the row is overwritten.
void expect_cases(std::vector<Case>& cases, std::vector<RuleKey> rules) {
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run.rules = rules;
    // Compares whole lists, so a missing, extra, reordered or reworded finding fails the row.
    // EXPECT instead of ASSERT lets the later rows run after a failure, and the trace above names
    // the row.
    EXPECT_EQ(summary(c.run.issues()), c.expected);
  }
}

// A run of one segment. The nested braces are the run, its list of segments and the one pair.
// Every other field keeps its default, so rows that need a glossary, other languages or a
// paragraph spell out a RunSpec themselves.
RunSpec zh(std::string source, std::string target) { return RunSpec{{{std::move(source), std::move(target)}}}; }

// Builds the exact summary line of a width finding. Brackets and quotes count as one finding for
// the pair, so callers pass both marks together, as in "()" and "（）", not one line for each mark.
std::string width(std::string shown, std::string suggested) {
  return "chinese_punctuation_width minor Chinese Punctuation Width | Chinese prose uses halfwidth punctuation “" + shown +
         "”. Consider “" + suggested + "”; verify the formatting.";
}

// Reported rows and silent rows are set close together to mark the limits of the rule. The colon
// in 模式:自动 is reported, while the one in 设置模式Mode:自动Auto stays silent because of the Latin words
// around it. Brackets are judged by their content: (文本) is reported and (ABC) is not. Three dots
// give one finding for "...", not three for single full stops. The last row has a comma before Han
// text but a German target language, so nothing is reported.
TEST(ChinesePunctuationWidth, HalfwidthMarksInChineseProse) {
  std::vector<Case> cases = {
      {"comma between Han", zh("Pumps, valves", "泵,阀门"), {width(",", "，")}},
      {"decimal comma", zh("3,5 mm", "长度为3,5毫米"), {}},
      {"ratio", zh("ratio 1:2", "比例为1:2的混合物"), {}},
      {"key-value chain", zh("Set Mode:Auto", "设置Mode:Auto即可"), {}},
      {"key-value chain with Han before its words", zh("Set Mode:Auto", "设置模式Mode:自动Auto即可"), {}},
      {"colon between Han words", zh("Mode: auto", "模式:自动"), {width(":", "：")}},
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

  // Runs the bracket row again to read the fields that the summary line leaves out. No rule filter
  // is set here, so the finding is looked up by its rule instead of being taken from a fixed
  // position.
  const auto issues = zh("Chinese (text)", "中文(文本)内容").issues();
  const auto found = std::find_if(issues.begin(), issues.end(),
                                  [](const QAIssue& i) { return i.rule == RuleKey::chinese_punctuation_width; });
  // The next lines dereference the iterator and then the optional list, so both are asserted first
  // and a failure stops the test here.
  ASSERT_NE(found, issues.end());
  ASSERT_TRUE(found->target_highlights);
  ASSERT_EQ(found->target_highlights->size(), 2u);
  // Positions count characters, not UTF-8 bytes: in 中文(文本)内容 the opening bracket follows two
  // characters and stands at 2, while its byte offset would be 6. The closing bracket stands at 5.
  EXPECT_EQ((*found->target_highlights)[0].index, 2);
  EXPECT_EQ((*found->target_highlights)[1].index, 5);
  // The single highlight carries only the opening bracket, although the message names the pair.
  // Both marks are found only through the list.
  EXPECT_EQ(found->target_highlight, "(");
}

// Fits rules whose message repeats the category after "Target:". The two spacing rules have the
// category "Spacing issue" but open the message with other words, so their rows write the line out
// in full.
std::string text_issue(std::string rule, std::string category, std::string detail) {
  return rule + " minor " + category + " | Target: " + category + " (" + detail + ").";
}

// Silent rows show where a suspicious character is normal. A zero width joiner between two emoji
// is kept, while a zero width space between Han characters is reported. The mixed pair ？！ passes,
// while the doubled 。。 does not. In 5’端 the closing quote mark follows a digit and is read as a
// prime, so it needs no opening partner.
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
  // The five rules run together, so each row also proves that the other rules do not report the
  // same place. The zero width space between 中文 and 文本, for example, must give one
  // invisible-character finding and no extra-space finding beside it.
  expect_cases(cases, {RuleKey::chinese_extra_space, RuleKey::chinese_extra_space_near_punctuation,
                       RuleKey::chinese_punctuation_run, RuleKey::chinese_invisible_character,
                       RuleKey::chinese_unpaired_quote});

  // Repeats the zero-width-space row to check the position and the advice, which the summary line
  // does not contain.
  auto run = zh("Chinese text", "中文\u200B文本");
  run.rules = {RuleKey::chinese_invisible_character};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  // 中 is at 0 and 文 at 1, so the invisible character is at 2. It has no visible shape, which makes
  // the position the practical way to find it.
  EXPECT_EQ(issues[0].target_highlight_index, 2);
  EXPECT_EQ(issues[0].suggestion, "Review this occurrence in context before changing it.");
}

// The languages are swapped here: the Chinese text is the source and the target is English. The
// finding must then be worded with "Source:" and carry its position in the source field, not in
// the target field.
TEST(ChineseText, SourceSideReportsInvisibleCharactersOnlyWithSourceErrors) {
  RunSpec run{{{"中文\u200B文本", "Chinese text"}}, {}, false, "zh-CN", "en-US"};
  // The source_errors option is left at its default for this first run, which must report the
  // character.
  run.rules = {RuleKey::chinese_invisible_character};
  const auto issues = run.issues();
  ASSERT_EQ(summary(issues),
            std::vector<std::string>{"chinese_invisible_character minor Invisible character | Source: Invisible character "
                                     "(U+200B ZERO WIDTH SPACE)."});
  EXPECT_EQ(issues[0].source_highlight_index, 2);
  // The same run is used again with one option changed, so the empty result can only come from
  // that option.
  run.options.source_errors = false;
  EXPECT_TRUE(run.issues().empty());
}

// The rule name and the severity stay in English whatever the interface language is; only the
// category and the message are translated. The punctuation of the message follows the language
// too: full-width colon and brackets in Chinese, a space before the colon in French.
TEST(ChineseText, MessagesInTheInterfaceLanguage) {
  auto run = zh("Done.", "完成。。");
  run.rules = {RuleKey::chinese_punctuation_run};
  run.ui = UiLanguage::zh;
  EXPECT_EQ(summary(run.issues()), std::vector<std::string>{"chinese_punctuation_run minor 可疑的标点连用 | 译文：可疑的标点连用（。。）。"});
  // Only the interface language changes between the two runs. The target stays Chinese, so the
  // same finding must come back in French words.
  run.ui = UiLanguage::fr;
  EXPECT_EQ(summary(run.issues()),
            std::vector<std::string>{"chinese_punctuation_run minor Suite de ponctuation suspecte | Cible : Suite de ponctuation "
                                     "suspecte (。。)."});
}

// The third field of a Pair is the paragraph it belongs to. Both segments share p1, so the “
// opened in the first may be closed by the ” at the end of the second, and neither segment is
// reported for its half.
TEST(ChineseText, UnpairedQuoteClosedInTheNextSegmentOfTheParagraph) {
  RunSpec split{{Pair{"He said \"go", "他说：“走", "p1"}, Pair{"now\"", "现在”", "p1"}}};
  split.rules = {RuleKey::chinese_unpaired_quote};
  EXPECT_TRUE(split.issues().empty());
  // Still reported when the paragraph never closes it.
  RunSpec open{{Pair{"He said \"go", "他说：“走", "p1"}, Pair{"now", "现在", "p1"}}};
  // The first segment is the same as above and only the second has lost its closing mark. The
  // single finding shows that sharing a paragraph is not enough by itself to silence the rule.
  open.rules = {RuleKey::chinese_unpaired_quote};
  EXPECT_EQ(open.issues().size(), 1u);
}

// The reported word is the detail in brackets, with no surrounding text. A phrase of two foreign
// words therefore needs two of these lines.
std::string foreign(std::string word) {
  return text_issue("chinese_foreign_word", "Possible untranslated foreign word", word);
}

// The plain word valve is reported, and each silent row adds one reason to keep Latin text. The
// glossary row has the same sentence as the first row: it passes because the glossary target
// valve阀门 itself contains the Latin word. Smith is kept once because of "et al." in the source and
// once because of the year beside it.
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

// This message has no "Target:" prefix, because it compares both sides, so text_issue cannot build
// it. The source word comes first and the arrow points to the form found in the target.
std::string retained(std::string source_word, std::string target_word) {
  return "chinese_retained_element minor Possible retained element mismatch | Possible retained element mismatch: " +
         source_word + " → " + target_word + ".";
}

// A Latin word that nearly equals a source word is reported as a mismatch with it. Dropping the h
// of Johnson gives Jonson. For Müller the accent is folded first, giving Muller, and then one l is
// dropped. When two source names are equally near, as Johnson and Jonsson both are to Jonson,
// there is no single partner to name, and the word is reported as a plain foreign word. A lost
// plural s, as in anti-bodie for anti-bodies, is accepted.
TEST(ChineseText, RetainedElements) {
  std::vector<Case> cases = {
      {"Jonson where the source has Johnson", zh("The Johnson method", "Jonson方法"), {retained("Johnson", "Jonson")}},
      {"accents folded", zh("The Müller method", "Muler方法"), {retained("Müller", "Muler")}},
      {"a bracket holding only the name", zh("The Johnson method", "该方法（Jonson）"), {retained("Johnson", "Jonson")}},
      {"two source names one edit away", zh("Johnson and Jonsson", "Jonson方法"), {foreign("Jonson")}},
      {"the name is the source's", zh("Johnson et al. found", "Johnson等人发现"), {}},
      {"hyphenated word in brackets", zh("Add the anti-body solution", "加入抗体（anti-bodi）溶液"),
       {retained("anti-body", "anti-bodi")}},
      {"same compound", zh("Add the anti-body solution", "加入抗体（anti-body）溶液"), {}},
      {"plural s of a long second part", zh("Add the anti-bodies", "加入抗体（anti-bodie）"), {}},
      {"compound in a glossary target", RunSpec{{{"Add the anti-body", "加入（anti-bodi）"}}, {term("anti-body", "anti-bodi")}},
       {}},
  };
  // Both rules are kept so that a row shows which of them takes the word. A word reported as a
  // mismatch must not be reported a second time as foreign.
  expect_cases(cases, {RuleKey::chinese_retained_element, RuleKey::chinese_foreign_word});
  // The texts are those of the first row, which does give a finding. With the omissions option off
  // the same texts must give none, so this rule depends on that option.
  RunSpec off = zh("The Johnson method", "Jonson方法");
  off.options.omissions = false;
  off.rules = {RuleKey::chinese_retained_element};
  EXPECT_TRUE(off.issues().empty());
}

// Latin words a Chinese target may keep: each row's word is reported as a foreign word
// when the clue that keeps it is missing.
TEST(ChineseText, RetainedNamesStayInLatinScript) {
  // Several rows form pairs that differ in one clue. 参见Miller的研究 keeps the name and 参见Miller does
  // not; "described by" keeps it and "made by" does not. Hoechst Blue without 染料 gives two
  // findings, one for each word in text order. Of GraphPad Prism only Prism is reported, because
  // the mixed-case GraphPad is kept without further help.
  std::vector<Case> cases = {
      {"follows 参见, before 的研究", zh("Compare with Miller.", "参见Miller的研究。"), {}},
      {"without 的研究", zh("Compare with Miller.", "参见Miller。"), {foreign("Miller")}},
      {"source describes, target 描述", zh("Miller describes the method.", "Miller描述了该方法。"), {}},
      {"source also reports, target 还报道", zh("Miller also reports this.", "Miller还报道了这一点。"), {}},
      {"source describes, target says nothing", zh("Miller describes the method.", "Miller的方法。"), {foreign("Miller")}},
      {"credited by name in the literature", zh("This mechanism was described by Miller.", "该机制由Miller阐述。"), {}},
      {"credited without a literature word", zh("This was made by Miller.", "这由Miller制成。"), {foreign("Miller")}},
      {"method of a name, 的", zh("We use the method of Miller here.", "我们使用Miller的方法。"), {}},
      {"authors before a title", zh("Miller Jones, A Study of Pumps (2010)", "Miller Jones，泵的研究（2010）"), {}},
      {"possessive and 的", zh("Miller's pump", "Miller的泵"), {}},
      {"trademark sign", zh("Use Lipofectamine® 2000.", "使用Lipofectamine® 2000。"), {}},
      {"two capitalised words named a dye", zh("Stain with Hoechst Blue.", "用Hoechst Blue染料染色。"), {}},
      {"two capitalised words, no product word", zh("Stain with Hoechst Blue.", "用Hoechst Blue染色。"),
       {foreign("Hoechst"), foreign("Blue")}},
      {"mixed-case phrase and a manufacturer", zh("Analysed with GraphPad Prism from the manufacturer.", "使用GraphPad Prism分析。"),
       {}},
      {"mixed-case phrase, no manufacturer", zh("Analysed with GraphPad Prism.", "使用GraphPad Prism分析。"), {foreign("Prism")}},
      {"delivered by a two-word name", zh("delivered by Lipid Nanoparticle", "通过Lipid Nanoparticle递送"), {}},
      {"biological name", zh("the Cas protein", "Cas蛋白"), {}},
      {"contextual biological name", zh("Alu repeats", "Alu重复序列"), {}},
      {"seq after RNA", zh("by RNA-seq", "通过RNA-seq"), {}},
      {"base pairs after a number", zh("a 500 bp fragment", "500 bp片段"), {}},
  };
  // The retained-element rule is included as well, so a kept name must not turn up as a
  // misspelling of a source word either.
  expect_cases(cases, {RuleKey::chinese_foreign_word, RuleKey::chinese_retained_element});
}

// Protected ranges that need the segment's source or paragraph, atom lists and citations:
// each row holds a mark the punctuation-width rule would otherwise report.
TEST(ChinesePunctuationWidth, ProtectedRanges) {
  // These two runs have identical texts and differ only in the paragraph id. The different results
  // in the table therefore come from the paragraph alone.
  RunSpec lead_in{{Pair{"Components of the Kit:", "试剂盒组成Kit:", "p1"}}};
  RunSpec lead_in_alone = zh("Components of the Kit:", "试剂盒组成Kit:");
  // Neighbouring rows change one condition at a time. 试剂:anti-CD3抗体 is protected because the
  // source also has a colon before anti-CD3, while 试剂:水 has only a plain word after it and is
  // reported. 2019年: needs the year 2019 in the source, and [段落12] needs a number in the source,
  // which "[0012]" supplies.
  std::vector<Case> cases = {
      {"atom list in brackets", zh("(N,S are heteroatoms)", "(N,S为杂原子)"), {}},
      {"name, 等人, year and reference", zh("Smith et al. (2010) Nature.", "Smith等人（2010）Nature."), {}},
      {"name, 等人, comma and year", zh("Smith et al., 2010", "Smith等人, 2010"), {}},
      {"title and bracketed reference", zh("see Nature Methods (2010).", "见Nature Methods (2010)."), {}},
      {"number, text and a ratio colon", zh("3 parts solution:2 parts water", "3份溶液:2份水"), {}},
      {"colon before an anti- word in the source", zh("Reagent: anti-CD3 antibody", "试剂:anti-CD3抗体"), {}},
      {"colon before a plain word in the source", zh("Reagent: water", "试剂:水"), {width(":", "：")}},
      {"paragraph lead-in", lead_in, {}},
      {"lead-in outside a paragraph", lead_in_alone, {width(":", "：")}},
      {"year heading", zh("In 2019:", "2019年:"), {}},
      {"year heading without a source year", zh("In that year:", "2019年:"), {width(":", "：")}},
      {"Han and number in square brackets", zh("[0012] The pump", "[段落12]泵"), {}},
      {"square brackets, no number in the source", zh("The pump", "[段落12]泵"), {width("[]", "［］")}},
  };
  expect_cases(cases, {RuleKey::chinese_punctuation_width});
}

// The ranges that compare a text with its source: the colon at `at` is protected or not.
TEST(ChineseProtectedRanges, ColonsReadAgainstTheSource) {
  // `at` counts UTF-16 units from 0 and names the one colon under test. Other colons in the same
  // text are not judged by that row.
  struct Row {
    std::string name;
    std::u16string text;
    std::u16string source;
    bool in_paragraph;
    std::size_t at;
    bool protected_colon;
  };
  // In 比例为1份:A组:2份 the colons stand at 5 and 8, and the row checks the second. Without 比例 at the
  // front the text is two units shorter, so the same colon moves to 6 and is no longer protected.
  // With a source of one colon and a target of two, the counts differ and the sides cannot be
  // matched up, so the colon before anti-CD3 loses its protection.
  const std::vector<Row> rows = {
      {"source colon before anti-", u"试剂:anti-CD3抗体", u"Reagent: anti-CD3", false, 2, true},
      {"source colon before a hyphenated word", u"试剂：T-cell细胞", u"Reagent: T-cell", false, 2, true},
      {"source colon before a plain word", u"试剂:水", u"Reagent: water", false, 2, false},
      {"colon counts differ", u"试剂:anti-CD3:抗体", u"Reagent: anti-CD3", false, 2, false},
      {"paragraph lead-in", u"试剂盒组成Kit:", u"Components of the Kit:", true, 8, true},
      {"lead-in outside a paragraph", u"试剂盒组成Kit:", u"Components of the Kit:", false, 8, false},
      {"named ratio, clause with a digit", u"比例为1份:A组:2份", u"ratio 1:A:2", false, 8, true},
      {"ratio without the word", u"为1份:A组:2份", u"ratio 1:A:2", false, 6, false},
      {"year heading", u"2019年:", u"In 2019:", false, 5, true},
      {"year heading, no year in the source", u"2019年:", u"In that year:", false, 5, false},
      {"year heading with Latin text", u"2019年ABC:", u"In 2019:", false, 8, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Guards the table itself. With a miscounted position, a row that expects no protection could
    // pass while looking at some other character.
    ASSERT_TRUE(row.text[row.at] == u':' || row.text[row.at] == u'：');
    const ProtectedRangeContext context{row.source, row.in_paragraph};
    const auto spans = chinese_protected_ranges(row.text, &context);
    // A span may cover the colon as part of a longer stretch, so the test asks whether some span
    // contains the position, not whether one has exact borders.
    const bool covered = std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.contains(row.at); });
    EXPECT_EQ(covered, row.protected_colon);
  }
}

// Takes the repeated unit once: for 我们我们 the message names 我们, not the whole run.
std::string repeat(std::string unit) {
  return "repeated_word minor Repeated Word | Possible consecutive word repetition in the target: “" + unit + "”.";
}

// Doubled Han characters are often correct, and the silent rows show why. 往往 and 常常 are words in
// themselves. In 尤其其中 the two 其 belong to 尤其 and 其中, and in 羟基基团 the two 基 belong to 羟基 and 基团. In
// 这个个方法 no such reading exists, so 个 is reported. A blank between the two halves does not hide a
// repeat.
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

// Calls the finder directly, because the engine's message gives only the unit. Three 好 in a row
// must be one repeat whose text is the full run, not two overlapping pairs.
TEST(ChineseRepeats, LongestRunAtEachPlace) {
  const auto found = find_chinese_repeats(u"好好好的东西东西");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].word, u"好");
  EXPECT_EQ(found[0].text, u"好好好");
  EXPECT_EQ(found[0].index, 0u);
  EXPECT_EQ(found[1].word, u"东西");
  // 好好好 fills 0 to 2 and 的 stands at 3, so the second repeat starts at 4. The search must go on
  // after the first run to reach it.
  EXPECT_EQ(found[1].index, 4u);
}

// Patent-style sentences translated correctly into Chinese: none of the Chinese rules fires.
TEST(ChineseText, CorrectPatentStyleTranslationsGiveNoFinding) {
  // Each sentence holds things that look like errors to at least one rule: the halfwidth colons in
  // A:B, 1:2 and C:\data, the brackets in (x + y), the names Smith and CRISPR, and the mark in
  // 5’端. Together they guard against a rule that is made stricter and starts to report normal
  // text.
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
    // Comparing with an empty list, rather than asking whether the result is empty, makes a
    // failure print the unwanted findings.
    EXPECT_EQ(summary(run.issues()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::chinese
