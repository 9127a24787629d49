#pragma once
// Chemical locants and their prime marks (step 11): "2,3'-dimethyl" must keep its primes
// where the source puts them.
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chemistry {

// `chemicalLocants`: one run of locant numbers such as "2,3'-" before a name.
struct LocantRun {
  std::u16string raw;      // from the first digit to the closing dash
  std::size_t index = 0;   // UTF-16 offset of raw
  std::size_t end = 0;     // offset after raw
  std::u16string numbers;  // the digits joined by ",": "2,3"
  std::u16string primes;   // the prime counts joined by ",": "0,1"
};

// Numbers of one to three digits with optional primes, separated by "," (blanks allowed),
// closed by a dash that a letter follows (blanks allowed); the run must not be glued to a
// Latin letter, a digit, "_", "." or "," on its left. Linear in the text's length.
std::vector<LocantRun> chemical_locants(std::u16string_view text);

void check_locant_primes(SegmentCheck& check);  // step 11

}  // namespace sorvantide::local_qa::chemistry
