#pragma once
// Sentence endings and punctuation runs shared by the punctuation and spacing rules.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::punctuation {

// `stripClosingMarks`: without trailing invisible characters and closing marks.
std::u16string_view strip_closing_marks(std::u16string_view text);
// `sentenceEndingPunctuation`: the run of ending punctuation at the end (after
// strip_closing_marks), blanks inside the run kept; empty when there is none.
std::u16string sentence_ending_punctuation(std::u16string_view text);

// `SentenceEnding`.
struct SentenceEnding {
  std::u16string ending;
  std::optional<std::u16string> trailing_word;
  std::size_t trailing_word_index = 0;
};
SentenceEnding sentence_ending(std::u16string_view text);
// `endingKey`: "。" and "." compare equal, "..." and "…" too.
std::u16string ending_key(std::u16string_view ending);

// Runs of two or more Chinese punctuation marks ("，", "。", "；", "：", "！", "？", "、") with only
// Chinese blanks between them, except "？！" and "！？".
std::vector<TextSpan> suspicious_punctuation_runs(std::u16string_view text);

// `isRatioColon`: the colon at `index` joins two numbers (10:30, 1：2, (1-2):3).
bool is_ratio_colon(std::u16string_view text, std::size_t index);

// The text with every mark-up tag ("<...>") replaced by U+FFFC, one per tag.
std::u16string mask_tags(std::u16string_view text);
// The spans of the mark-up tags of a text.
std::vector<TextSpan> tag_spans(std::u16string_view text);

}  // namespace sorvantide::local_qa::punctuation
