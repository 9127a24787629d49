#pragma once
// Glossary terms and percent basis: the run's glossary compiled before the segments
// (compile_glossary), percent-basis matches (step 3), the glossary rules (step 23) and
// the percent-basis rule (step 24).
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::glossary {

// Document step: compiles the run's glossary into run.maps.glossary; reports nothing.
void compile_glossary(RunContext& run, std::vector<QAIssue>& issues);

void find_percent_basis_step(SegmentCheck& check);   // step 3
void check_glossary_terms(SegmentCheck& check);      // step 23
void check_percent_basis(SegmentCheck& check);       // step 24

}  // namespace sorvantide::local_qa::glossary
