#pragma once
// Punctuation and spacing in the translation: full-width punctuation in a non-Chinese
// target (step 16), sentence-ending punctuation (29), standard-identifier spacing (32),
// double spaces and leading or trailing white space (36), space before punctuation (37).
#include <string_view>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::punctuation {

void check_full_width_punctuation(SegmentCheck& check);  // step 16
void check_sentence_ending(SegmentCheck& check);          // step 29
void check_standard_spacing(SegmentCheck& check);         // step 32
void check_double_spaces(SegmentCheck& check);            // step 36
void check_space_before_punctuation(SegmentCheck& check); // step 37

// Chinese target language: "zh", "zho", "chi", "cmn" (optionally with "-"/"_" and more) or a
// name naming Chinese.
bool is_chinese_language(std::string_view language);
// Japanese target language: "ja", "jpn" (optionally with "-"/"_" and more) or a name
// naming Japanese.
bool is_japanese_language(std::string_view language);

}  // namespace sorvantide::local_qa::punctuation
