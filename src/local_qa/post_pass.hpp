#pragma once
// Steps of the run after the segments are checked that belong to the engine itself.
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/issue.hpp"
#include "local_qa/texts.hpp"

namespace sorvantide::local_qa {

// A segment's texts as the user wrote them, and its superscript-aware view.
struct WrittenTexts {
  std::u16string source_written, target_written;
  std::u16string source_view, target_view;
};

// `remapHighlights` for one issue: every highlight with an offset whose slice of the
// written text (or of the view) equals it after digit folding becomes that written slice.
void remap_highlights(QAIssue& issue, const WrittenTexts& texts);

// `foldSpacingCategories`, one issue at a time: an issue whose category is the interface
// language's text of one of `folded` gets the one spacing category of that language; its
// message stays.
class SpacingCategoryFold {
 public:
  SpacingCategoryFold(const Texts& texts, const std::vector<TextKey>& folded);
  void operator()(QAIssue& issue) const;

 private:
  std::vector<std::string_view> categories_;
  std::string_view spacing_category_;
};

// `assignHighlightColors`: every issue gets `highlightColorIndex`: the number (0, 1, ...
// in order of first issue) of its group within the segment, 0 outside any group. Issues
// that compare differing counts and share a frequency key or overlapping highlights form
// a group.
void assign_highlight_colors(std::vector<QAIssue>& issues);

// Adds the document-wide pass's issues, skipping one when the segment already has an
// issue of the same category at the same source offset (single or listed).
void add_document_issues(std::vector<QAIssue>& issues, std::vector<QAIssue> found);

}  // namespace sorvantide::local_qa
