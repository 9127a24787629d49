#pragma once
// The last look at the identifier findings ("Alphanumeric Identifier Mismatch"), once the
// whole document has been checked: highlights that only hit mark-up written in the text are
// dropped (and the counts told again), findings that the document itself explains are
// dropped (US patent numbers, species abbreviations such as "E. coli", chemical name parts,
// English "a"/"is" before numbers and upper-case codes, Greek letters written as often on
// both sides), Greek letters before codes ("α-MSH1") are counted as letters, and likely
// letter/digit recognition errors in source chemical names become hints.
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

// Post-pass step; runs when `alphaNumeric`, `accuracy` or `symbol` is on. Issues it adds
// come at the end of the list, without a highlight colour.
void refine_identifier_issues(RunContext& run, std::vector<QAIssue>& issues);

}  // namespace sorvantide::local_qa::identifiers
