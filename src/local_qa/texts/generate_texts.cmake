# Turns local_qa_texts.json into the core's text table at build time.
# Usage: cmake -DINPUT=<json> -DPHRASES=<uiPhraseTable.ts> -DHEADER=<hpp> -DSOURCE=<cpp>
#        -P generate_texts.cmake
# The header declares TextKey (one value per text of "localQATexts" and "familyTexts",
# dots turned into underscores) and RuleKey (one value per entry of "rules"); the source
# holds every text per interface language.
file(READ "${INPUT}" json)

string(JSON language_count LENGTH "${json}" languages)
math(EXPR last_language "${language_count} - 1")
set(languages "")
foreach(i RANGE ${last_language})
  string(JSON code GET "${json}" languages ${i})
  list(APPEND languages "${code}")
endforeach()

function(cpp_literal out text)
  set(${out} "R\"~~(${text})~~\"" PARENT_SCOPE)
endfunction()

set(enum_body "")
set(name_body "")
set(arg_body "")
foreach(language IN LISTS languages)
  set(table_${language} "")
endforeach()
set(key_count 0)

foreach(section localQATexts familyTexts)
  string(JSON count LENGTH "${json}" ${section})
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON key MEMBER "${json}" ${section} ${i})
    string(REPLACE "." "_" enum_name "${key}")
    string(APPEND enum_body "  ${enum_name},\n")
    string(APPEND name_body "    \"${key}\",\n")
    string(JSON args_length LENGTH "${json}" ${section} ${key} args)
    string(APPEND arg_body "    ${args_length},\n")
    foreach(language IN LISTS languages)
      set(column ${language})
      string(JSON type ERROR_VARIABLE missing TYPE "${json}" ${section} ${key} ${language})
      if(missing)
        message(FATAL_ERROR "local QA text ${key} has no ${language} text")
      endif()
      if(type STREQUAL "ARRAY")
        string(JSON first GET "${json}" ${section} ${key} ${column} 0)
        string(JSON second GET "${json}" ${section} ${key} ${column} 1)
        cpp_literal(first_literal "${first}")
        cpp_literal(second_literal "${second}")
        string(APPEND table_${language} "    {${first_literal}, ${second_literal}},\n")
      else()
        string(JSON first GET "${json}" ${section} ${key} ${column})
        cpp_literal(first_literal "${first}")
        string(APPEND table_${language} "    {${first_literal}, {}},\n")
      endif()
    endforeach()
    math(EXPR key_count "${key_count} + 1")
  endforeach()
endforeach()

# Rule keys and the text key of each rule's category.
set(rule_enum_body "")
set(rule_name_body "")
set(rule_category_body "")
string(JSON rule_count LENGTH "${json}" rules)
math(EXPR last_rule "${rule_count} - 1")
foreach(i RANGE ${last_rule})
  string(JSON rule MEMBER "${json}" rules ${i})
  string(JSON category GET "${json}" rules ${rule})
  string(REPLACE "." "_" category_enum "${category}")
  string(APPEND rule_enum_body "  ${rule},\n")
  string(APPEND rule_name_body "    \"${rule}\",\n")
  string(APPEND rule_category_body "    TextKey::${category_enum},\n")
endforeach()

# Folded spacing texts: [category, message] per language.
set(spacing_body "")
foreach(language IN LISTS languages)
  string(JSON first GET "${json}" spacingIssueTexts ${language} 0)
  string(JSON second GET "${json}" spacingIssueTexts ${language} 1)
  cpp_literal(first_literal "${first}")
  cpp_literal(second_literal "${second}")
  string(APPEND spacing_body "    {${first_literal}, ${second_literal}},\n")
endforeach()

# Shared interface phrases, from the pages' one phrase table (PHRASES, uiPhraseTable.ts):
# its rows are JSON arrays [english, de, ja, ko, fr, es]. One row per phrase here, columns
# in language order; Chinese is never looked up (callers pass it beside the English).
file(READ "${PHRASES}" phrase_source)
string(FIND "${phrase_source}" "uiPhraseRows" rows_at)
if(rows_at EQUAL -1)
  message(FATAL_ERROR "${PHRASES}: no uiPhraseRows table")
endif()
string(SUBSTRING "${phrase_source}" ${rows_at} -1 phrase_source)
string(FIND "${phrase_source}" "= [" open_at)
string(FIND "${phrase_source}" "\n];" close_at)
if(open_at EQUAL -1 OR close_at EQUAL -1)
  message(FATAL_ERROR "${PHRASES}: the uiPhraseRows table must open with \"= [\" and close with \"];\" on a line of its own")
endif()
math(EXPR open_at "${open_at} + 2")
math(EXPR rows_length "${close_at} - ${open_at} + 1")
string(SUBSTRING "${phrase_source}" ${open_at} ${rows_length} phrase_rows)
string(REGEX REPLACE ",[ \t\r\n]*$" "" phrase_rows "${phrase_rows}")
string(APPEND phrase_rows "]")
string(JSON phrase_count ERROR_VARIABLE phrase_error LENGTH "${phrase_rows}")
if(phrase_error)
  message(FATAL_ERROR "${PHRASES}: the uiPhraseRows rows are not plain JSON arrays: ${phrase_error}")
endif()
set(phrase_columns en 0 de 1 ja 2 ko 3 fr 4 es 5)
set(phrase_body "")
if(phrase_count GREATER 0)
  math(EXPR last_phrase "${phrase_count} - 1")
  foreach(i RANGE ${last_phrase})
    string(JSON row GET "${phrase_rows}" ${i})
    string(APPEND phrase_body "    {{")
    foreach(language IN LISTS languages)
      list(FIND phrase_columns ${language} column_at)
      if(column_at EQUAL -1)
        set(text "")
      else()
        math(EXPR column_at "${column_at} + 1")
        list(GET phrase_columns ${column_at} column)
        string(JSON text GET "${row}" ${column})
      endif()
      cpp_literal(literal "${text}")
      string(APPEND phrase_body "${literal}, ")
    endforeach()
    string(APPEND phrase_body "}},\n")
  endforeach()
endif()

set(language_enum "")
set(language_codes "")
foreach(language IN LISTS languages)
  string(APPEND language_enum "${language}, ")
  string(APPEND language_codes "\"${language}\", ")
endforeach()

file(WRITE "${HEADER}.tmp" "// Generated from local_qa_texts.json by generate_texts.cmake; do not edit.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sorvantide::local_qa {

// Interface languages in the order of the text table.
enum class UiLanguage : std::uint8_t { ${language_enum}};
inline constexpr std::size_t kUiLanguageCount = ${language_count};

enum class TextKey : std::uint16_t {
${enum_body}};
inline constexpr std::size_t kTextKeyCount = ${key_count};

enum class RuleKey : std::uint16_t {
${rule_enum_body}};
inline constexpr std::size_t kRuleKeyCount = ${rule_count};
inline constexpr std::size_t kPhraseCount = ${phrase_count};

}  // namespace sorvantide::local_qa
")

file(WRITE "${SOURCE}.tmp" "// Generated from local_qa_texts.json by generate_texts.cmake; do not edit.
#include \"local_qa/texts_table.hpp\"

namespace sorvantide::local_qa::table {

const std::array<std::string_view, kUiLanguageCount> kLanguageCodes = {${language_codes}};

const std::array<std::string_view, kTextKeyCount> kTextKeyNames = {
${name_body}};

const std::array<std::uint8_t, kTextKeyCount> kArgumentCounts = {
${arg_body}};

const std::array<std::string_view, kRuleKeyCount> kRuleNames = {
${rule_name_body}};

const std::array<TextKey, kRuleKeyCount> kRuleCategories = {
${rule_category_body}};

const std::array<std::array<TextPair, kTextKeyCount>, kUiLanguageCount> kTexts = {{
")
foreach(language IN LISTS languages)
  file(APPEND "${SOURCE}.tmp" "  {{  // ${language}\n${table_${language}}  }},\n")
endforeach()
file(APPEND "${SOURCE}.tmp" "}};

const std::array<TextPair, kUiLanguageCount> kSpacingIssueTexts = {{
${spacing_body}}};

const std::array<std::array<std::string_view, kUiLanguageCount>, kPhraseCount> kPhrases = {{
${phrase_body}}};

}  // namespace sorvantide::local_qa::table
")

# Replace only on change so an unchanged table does not rebuild its users.
file(COPY_FILE "${HEADER}.tmp" "${HEADER}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${SOURCE}.tmp" "${SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.tmp" "${SOURCE}.tmp")
