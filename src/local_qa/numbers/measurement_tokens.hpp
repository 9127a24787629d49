#pragma once
// Measurements (a number with a unit: 5 mm, 5毫米, 37 °C) found in a text, value ranges,
// and the pairing of the measurements of source and target.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/numbers/number_tokens.hpp"

namespace sorvantide::local_qa::numbers {

struct MeasurementToken {
  std::u16string raw;
  std::u16string normalized;  // normalised number followed by normalised unit: "5mm"
  std::u16string raw_number;
  std::u16string normalized_number;  // "," turned into "."
  std::u16string normalized_unit;
  std::u16string raw_unit;
  bool has_separator_space = false;
  std::size_t index = 0;
  std::size_t number_index = 0;
  std::size_t unit_index = 0;
  std::size_t end() const { return index + raw.size(); }
};

using MeasurementTokens = std::vector<MeasurementToken>;

// With keep_weak false, weak units (5m glued, 年, 岁, a one-character Chinese unit before
// Han text) survive only as often as the other side has the same measurement.
MeasurementTokens measurement_tokens(std::u16string_view text, std::optional<std::u16string_view> other = {},
                                     bool keep_weak = false);

struct ValueRange {
  std::size_t start = 0;
  std::size_t end = 0;
  std::u16string left_number;
  std::u16string right_number;
  std::u16string left_unit;
  std::u16string right_unit;
};
std::vector<ValueRange> value_ranges(std::u16string_view text);

// Indices into the source and target token lists of the tokens that have a counterpart.
struct MeasurementPairing {
  std::set<std::size_t> source;
  std::set<std::size_t> target;
};
MeasurementPairing pair_measurements(const MeasurementTokens& source, const MeasurementTokens& target,
                                     std::u16string_view source_text, std::u16string_view target_text);

// True when the source writes the target token's number without a unit in a list or range
// that shares the unit of another measurement ("5 and 10 mm" against "5 mm and 10 mm").
bool extra_explained_by_shared_unit(const MeasurementToken& target_token, std::u16string_view source_text,
                                    const MeasurementTokens& source_tokens, std::u16string_view target_text);
// The same with the source's plain-number tokens (read against the target) at hand, for a
// rule that asks about many target tokens.
bool extra_explained_by_shared_unit(const MeasurementToken& target_token, std::u16string_view source_text,
                                    const MeasurementTokens& source_tokens,
                                    const std::vector<NumberToken>& source_plain_numbers);

bool is_weak_unit(const MeasurementToken& token);

}  // namespace sorvantide::local_qa::numbers

#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::numbers {
// The measurement spans of a text for the superscript-aware view: from the unit to the end
// of each measurement token, judged against the other side's text.
std::vector<TextSpan> measurement_spans(std::u16string_view text, std::u16string_view other);
}  // namespace sorvantide::local_qa::numbers
