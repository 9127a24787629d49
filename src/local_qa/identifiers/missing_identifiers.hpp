#pragma once
// The document-wide identifier pass: a term that the document keeps writing with the same
// letter ("compound A", "化合物A") is a concept with a confirmed variable; a segment whose
// translation drops that letter after the term is reported ("Possibly missing identifier").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

// One place where a concept's term is written, with what follows it.
struct TermOccurrence {
  std::size_t index = 0;   // of the term
  std::size_t length = 0;  // of the term
  std::u16string variable;  // one or two letters after the term ("A"); empty when none
  std::size_t variable_index = 0;
  std::u16string marker;  // letters glued to digits, "_", primes or Greek ("A1", "B′"); empty when none
  std::size_t marker_index = 0;
};

// `findMissingIdentifiers` over the checked segments, with the glossary (pass an empty one
// in regular-expression mode). Issues come in document order. With `run`, the segments are
// read on its threads.
std::vector<QAIssue> find_missing_identifiers(const std::vector<const document::Segment*>& segments,
                                              const std::vector<TermEntry>& glossary, const Texts& texts,
                                              const RunContext* run = nullptr);

// The minimum-cost alignment of step 7: which target occurrences (by position in `target`)
// lack the variable `f` that the source gives them. Empty when the alignment is not
// conclusive (a best alignment skips a source occurrence with f, the lists are longer than
// 64, or the number of lacking occurrences differs from `missing`). `aligned_source` gets
// the source occurrences matched to those.
std::vector<std::size_t> align_missing_variables(const std::vector<TermOccurrence>& source,
                                                 const std::vector<TermOccurrence>& target, std::u16string_view f,
                                                 std::size_t missing, std::vector<std::size_t>* aligned_source = nullptr);

// The document-wide pass as a pass-table entry (glossary left out in regex mode).
void check_missing_identifiers(RunContext& run, std::vector<QAIssue>& issues);

}  // namespace sorvantide::local_qa::identifiers
