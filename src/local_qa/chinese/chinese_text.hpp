#pragma once
// Typographic rules of Chinese prose: halfwidth punctuation between Han characters (step 6),
// the Chinese-text rule on the target (step 13, held back to step 18) and on the source
// (step 19), and repeated Han characters and words (step 35).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chinese {

// Whether a side's text counts as Chinese: by language code or name when one is given,
// otherwise by holding a Han character.
bool is_chinese_text(std::string_view language, std::u16string_view text);
// The stricter test of the repetition rule: "zh" codes or the name "chinese"; without a
// language, Han and no kana.
bool is_chinese_target(std::string_view language, std::u16string_view text);

// What the protected ranges of a segment's text read besides the text: the segment's
// source (the colon rules compare colons with it) and whether it is part of a paragraph.
struct ProtectedRangeContext {
  std::u16string_view source;
  bool in_paragraph = false;
};

// Spans of a Chinese text that the rules leave alone (code, paths, abbreviations, numbers,
// citations, formula brackets, Latin quotations, mark-up, maths, addresses). Without a
// context the rules that compare the text with its source are left out.
std::vector<TextSpan> chinese_protected_ranges(std::u16string_view text, const ProtectedRangeContext* context = nullptr);

// Positions (UTF-16 offsets) of the Chinese quotation marks without a partner, sorted.
// `is_protected` has one entry per code unit of `text`.
std::vector<std::size_t> pair_chinese_quotes(std::u16string_view text, const std::vector<bool>& is_protected);

// The quote part of the Chinese-text rule on a whole text (its protected ranges taken
// into account): the positions of unpaired Chinese quotation marks. The paragraph filter
// runs it on a paragraph's joined segments.
std::vector<std::size_t> unpaired_chinese_quotes(std::u16string_view text);

struct ChineseRepeat {
  std::u16string word;  // the repeated unit
  std::u16string text;  // the whole repeated run
  std::size_t index = 0;
};
std::vector<ChineseRepeat> find_chinese_repeats(std::u16string_view text);

void check_chinese_punctuation_width(SegmentCheck& check);  // step 6 (held back to step 9)
void check_chinese_text_target(SegmentCheck& check);        // step 13 (held back to step 18)
// Step 17, after the micro-unit rule: a foreign-word finding the micro-unit rule already
// made at the same place is dropped.
void drop_foreign_words_seen_by_micro_units(SegmentCheck& check);
void check_chinese_text_source(SegmentCheck& check);  // step 19
void check_chinese_repeats(SegmentCheck& check);      // step 35

}  // namespace sorvantide::local_qa::chinese
