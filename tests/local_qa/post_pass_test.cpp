/*
 * Exercises three steps that edit finished issues in place: remap_highlights puts the text as
 * written back into highlights found in a converted view, add_document_issues appends findings
 * whose place is not yet reported, and SpacingCategoryFold merges spacing categories under one
 * name. The issues are built by hand, so no rule has to run first.
 */
#include <gtest/gtest.h>

#include "local_qa/post_pass.hpp"

namespace sorvantide::local_qa {
namespace {

QAIssue issue(std::string segment, std::string category, std::optional<std::int64_t> source_index) {
  QAIssue out;
  out.segment_id = std::move(segment);
  out.category = std::move(category);
  out.message = "m";
  out.source_highlight_index = source_index;
  return out;
}

TEST(PostPassTest, HighlightsShowTheDigitsAsWritten) {
  // The first pair holds source and target as written, the second the views that were searched.
  // Target index 2 follows the two characters 试验; the view reads "12" there, so the full-width
  // digits at the same offsets of the written text replace it.
  const WrittenTexts texts{u"Test 12", u"试验１２次", u"Test 12", u"试验12次"};
  QAIssue found;
  found.target_highlight = "12";
  found.target_highlight_index = 2;
  found.target_highlights = std::vector<HighlightSpan>{{"12", 2, std::nullopt}, {"12", 0, std::nullopt}};
  found.source_highlight = "12";
  found.source_highlight_index = 5;
  remap_highlights(found, texts);
  EXPECT_EQ(found.target_highlight, "１２");
  EXPECT_EQ((*found.target_highlights)[0].text, "１２");
  EXPECT_EQ((*found.target_highlights)[1].text, "12");  // the slice there is other text: unchanged
  EXPECT_EQ(found.source_highlight, "12");
}

TEST(PostPassTest, HighlightsReadTheSuperscriptView) {
  const WrittenTexts texts{u"", u"10 m2", u"", u"10 m²"};
  QAIssue found;
  found.target_highlight = "m²";
  found.target_highlight_index = 3;
  remap_highlights(found, texts);
  EXPECT_EQ(found.target_highlight, "m2");  // the text as written where the view matches
}

TEST(PostPassTest, DocumentIssuesSkipPlacesAlreadyReported) {
  std::vector<QAIssue> issues = {issue("1", "A", 4), issue("2", "A", std::nullopt)};
  // This issue has no single index, only a list entry at 9. The incoming 2/A/9 must still count as
  // reported, while 2/A/3 is new.
  issues[1].source_highlights = std::vector<HighlightSpan>{{"x", 9, std::nullopt}};
  // A place is the segment, category and source index together: 1/A/4 is dropped as a repeat, but
  // 1/B/4 differs in category and 3/A/4 in segment, so both are added.
  add_document_issues(issues, {issue("1", "A", 4), issue("1", "B", 4), issue("2", "A", 9), issue("2", "A", 3),
                               issue("3", "A", 4)});
  std::vector<std::string> added;
  for (std::size_t i = 2; i < issues.size(); ++i) {
    added.push_back(issues[i].segment_id + issues[i].category + std::to_string(*issues[i].source_highlight_index));
  }
  EXPECT_EQ(added, (std::vector<std::string>{"1B4", "2A3", "3A4"}));
}

TEST(PostPassTest, SpacingCategoriesFoldIntoOne) {
  const std::vector<TextKey> folded = {TextKey::doubleSpace, TextKey::leadingTrailingSpace};
  std::vector<QAIssue> issues = {issue("1", "Multiple Consecutive Spaces", std::nullopt),
                                 issue("1", "Number Mismatch", std::nullopt),
                                 issue("2", "Mehrere aufeinanderfolgende Leerzeichen", std::nullopt)};
  // The fold is built for one language and recognises categories by that language's texts, so the
  // German category survives the English pass and changes in the German one.
  const auto fold = [&issues, &folded](UiLanguage language) {
    const SpacingCategoryFold fold_spacing(texts(language), folded);
    for (auto& issue : issues) fold_spacing(issue);
  };
  fold(UiLanguage::en);
  EXPECT_EQ(issues[0].category, "Spacing issue");
  EXPECT_EQ(issues[0].message, "m");
  EXPECT_EQ(issues[1].category, "Number Mismatch");
  EXPECT_EQ(issues[2].category, "Mehrere aufeinanderfolgende Leerzeichen");  // another language's text
  fold(UiLanguage::de);
  EXPECT_EQ(issues[2].category, "Leerzeichenfehler");
}

}  // namespace
}  // namespace sorvantide::local_qa
