#pragma once
// Small helpers that put UTF-16 slices into an issue's UTF-8 highlight fields.
#include <cstddef>
#include <string_view>

#include "local_qa/issue.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::numbers {

inline void highlight_source(QAIssue& issue, std::u16string_view text, std::size_t index) {
  issue.source_highlight = to_utf8(text);
  issue.source_highlight_index = static_cast<std::int64_t>(index);
}
inline void highlight_target(QAIssue& issue, std::u16string_view text, std::size_t index) {
  issue.target_highlight = to_utf8(text);
  issue.target_highlight_index = static_cast<std::int64_t>(index);
}
// An empty highlight: nothing to mark on that side.
inline void no_source_highlight(QAIssue& issue) { issue.source_highlight = std::string(); }
inline void no_target_highlight(QAIssue& issue) { issue.target_highlight = std::string(); }
inline HighlightSpan span_of(std::u16string_view text, std::size_t index) {
  return HighlightSpan{to_utf8(text), static_cast<std::int64_t>(index), std::nullopt};
}

}  // namespace sorvantide::local_qa::numbers
