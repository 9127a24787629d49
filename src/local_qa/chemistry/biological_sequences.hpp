#pragma once
// Nucleotide and protein sequences compared per paragraph (document pre-pass): a sequence
// may run over several segments, so the paragraph's segments are read as one text.
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chemistry {

void check_biological_sequences(RunContext& run, std::vector<QAIssue>& issues);

}  // namespace sorvantide::local_qa::chemistry
