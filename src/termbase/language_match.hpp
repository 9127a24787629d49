#pragma once
// Which terms of a concept belong to a requested language: the rule both termbase
// readers share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::termbase {

// One language group of a concept: the `lang` of its `language` element (absent when
// the element or the attribute is missing) and its terms as written.
struct LanguageGroup {
  std::optional<std::string> lang;
  std::vector<std::string> terms;
};

// Lower-cased, "_" read as "-", the part before the first "-": "zh_CN" -> "zh".
std::string base_language(std::string_view code);

// The terms of the groups whose code equals `requested` (ignoring letter case), else of
// those with the same base language; each trimmed, without empty ones and repeats.
// More than one chosen group fails with "Ambiguous language indexes for <requested>" +
// `ambiguity_advice`.
std::vector<std::string> terms_for_language(const std::vector<LanguageGroup>& groups, std::string_view requested,
                                            std::string_view ambiguity_advice);

// Trims Unicode white space at both ends of UTF-8 text.
std::string trim_unicode_space(std::string_view text);

}  // namespace sorvantide::termbase
