#pragma once
// Month names and abbreviations in English, German, French and Spanish, Roman-numeral
// dates, and the tests that explain a number by a month on the other side.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa::numbers {

struct MonthWord {
  int month = 0;
  std::u16string word;
  std::size_t index = 0;
};

// In the order the date rule reads them: months 1-4 and 6-12, then May forms, then the
// bare "May" in a date context, then Roman-numeral dates. Words that are also common words
// ("set", "ago", "mar", "mais", ...) count only in a date context.
std::vector<MonthWord> find_month_words(std::u16string_view text);
// The text writes n as a month: "3月", "3월", 2020-03-05 or 05.03.2020.
bool writes_month_number(std::u16string_view text, int n);

struct MonthMatch {
  bool matched = false;
  MonthWord word;                // the month word concerned
  int expected_month = 0;
  int mismatched_month = 0;
};

std::optional<MonthMatch> match_target_number_to_source_month(std::u16string_view source, std::u16string_view target, int n);
std::optional<MonthMatch> match_source_number_to_target_month(std::u16string_view source, std::u16string_view target, int n);

}  // namespace sorvantide::local_qa::numbers
