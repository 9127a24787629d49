#pragma once
// Reference numerals of German patent sources glued to the word after them ("S10ist" for
// "S10 ist") or written with a prime ("10a′ist"), when the target keeps the identifier
// ("S10", "10a'"): the identifier is what the source means, the glue a typing slip.
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

// `germanGluedMarkers`: source alphanumeric tokens split, trying the split points from the
// end, into an identifier (one to six capitals, digits, an optional capital) the target
// writes and a German marker word. Nothing for a source that is not German.
std::vector<GermanPatentMarker> german_glued_markers(std::u16string_view source, std::u16string_view target,
                                                     std::string_view source_lang);

// `germanPrimedMarkers`: digits with one to three letters, a prime and a German marker word,
// when the target writes the primed identifier. Nothing for a source that is not German.
std::vector<GermanPatentMarker> german_primed_markers(std::u16string_view source, std::u16string_view target,
                                                      std::string_view source_lang);

// Step 21 (patent domain only): fills check.scratch.german_markers and
// check.scratch.patent_source_joined for the number and identifier rules.
void find_patent_joined_numerals(SegmentCheck& check);

}  // namespace sorvantide::local_qa::identifiers
