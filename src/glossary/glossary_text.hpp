#pragma once
// Text helpers the glossary reads cells with. They follow the pages' JavaScript string
// semantics: `trim` removes Unicode white space and line terminators, lower-casing is the
// locale-independent full mapping.
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::glossary {

// Leading and trailing white space removed (JavaScript's String.prototype.trim).
std::string trim_text(std::string_view text);

// Lower-cased without locale rules (JavaScript's toLowerCase).
std::string lower_text(std::string_view text);

// Trimmed, lower-cased, each run of "_" and "-" replaced by one space, then each run of
// white space replaced by one space (no second trim).
std::string normalize_header_cell(std::string_view text);

// Split at every run of CR, LF, "|", ";" and the full-width semicolon; pieces trimmed,
// empty ones dropped.
std::vector<std::string> split_term_list(std::string_view text);

}  // namespace sorvantide::glossary
