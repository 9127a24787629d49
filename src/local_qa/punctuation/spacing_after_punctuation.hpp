#pragma once
// Spacing after punctuation and around brackets in Latin-script targets, part of the
// address and punctuation step (6): "word,word", "word“quote”", "word(1)", "( text)".
// Their issues wait in the step's held-back list and join the segment's list at step 9.
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa {
class Regex;
}

namespace sorvantide::local_qa::punctuation {

// Chemical locant lists (N,N-  1,2-  O,O'-) and bracketed letter lists ([a,b]), which
// punctuation rules leave alone.
const Regex& chemical_locant_lists();

// The step: both rules on the digit-folded target, with the protected ranges step 6 found.
void check_punctuation_spacing(SegmentCheck& check);

// Languages that put a space after punctuation: en, de, fr, es (a code, optionally with
// "-" and more) or a name naming one of them.
bool is_space_after_punctuation_language(std::string_view language);
// Languages that put a space before a bracketed note: de, en, fr, es, it, pt, nl, sv, da,
// no, fi, pl, cs, sk, ro, hu, tr (followed by "-", "_" or the end) or a name naming
// German, English, French or Spanish.
bool is_parentheses_spacing_language(std::string_view language);

// `missingSpaceAfterPunctuation`: the positions c whose character and the next one want a
// space between them, in text order.
std::vector<std::size_t> missing_space_after_punctuation(std::u16string_view target,
                                                         const std::vector<TextSpan>& protected_ranges);

}  // namespace sorvantide::local_qa::punctuation
