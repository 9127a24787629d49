/*
 * Decodes in one forward pass: the first line is a header with shared tables, and each further
 * line is an array that refers to them by index. The current segment carries over from line to
 * line, so lines cannot be decoded alone or out of order. Inconsistent input throws.
 */
#pragma once
// Reads a local run's reply (findings_reply.hpp) back into the JSON the findings' own
// to_json() writes, as the page's decoder does: {"issues": [...], "documentVersion": n}.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace sorvantide::testing {

inline OrderedJson decode_findings_reply(std::string_view text) {
  // next_line relies on this: with a final line end, find succeeds for each line. Otherwise npos +
  // 1 would wrap to 0 and reading would start over.
  if (text.empty() || text.back() != '\n') throw std::runtime_error("the reply does not end with a line end");
  std::size_t line_start = 0;
  const auto next_line = [&]() {
    const std::size_t end = text.find('\n', line_start);
    const std::string_view line = text.substr(line_start, end - line_start);
    line_start = end + 1;
    return line;
  };
  const OrderedJson header = OrderedJson::parse(next_line());
  const OrderedJson& kinds = header.at("kinds");
  const OrderedJson& fields = header.at("fields");
  const OrderedJson& texts = header.at("texts");
  // A number in place of a message or suggestion names a text of the header.
  const auto shared_text = [&](const OrderedJson& value) { return value.is_number() ? texts.at(value.get<std::size_t>()) : value; };
  OrderedJson issues = OrderedJson::array();
  // Starts as null, so a first line that says 0 is rejected below.
  OrderedJson segment;
  while (line_start < text.size()) {
    const OrderedJson line = OrderedJson::parse(next_line());
    const OrderedJson& kind = kinds.at(line.at(1).get<std::size_t>());
    // 0: the segment of the line before.
    if (!(line.at(0).is_number() && line.at(0) == 0)) segment = line.at(0);
    if (!segment.is_string()) throw std::runtime_error("a line names no segment");
    OrderedJson issue = {{"segmentId", segment},
                         {"origin", kind.at(0)},
                         {"severity", kind.at(1)},
                         {"category", kind.at(2)},
                         {"message", shared_text(line.at(2))}};
    if (line.size() > 3) {
      // Bit k says that fields[k] has a value, and the values follow in bit order. For example
      // 524312 is 8 + 16 + 524288, bits 3, 4 and 19, so three values follow.
      const auto set = line.at(3).get<std::uint32_t>();
      std::size_t at = 4;
      for (std::size_t k = 0; k < fields.size(); ++k) {
        if (!(set & (1u << k))) continue;
        const auto name = fields.at(k).get<std::string>();
        issue[name] = name == "suggestion" ? shared_text(line.at(at++)) : line.at(at++);
      }
      if (at != line.size()) throw std::runtime_error("a line's values do not match its fields");
    }
    // Added last because to_json writes ruleKey last and key order is compared.
    if (!kind.at(3).is_null()) issue["ruleKey"] = kind.at(3);
    issues.push_back(std::move(issue));
  }
  // Catches a reply cut off exactly between two lines.
  if (issues.size() != header.at("count").get<std::size_t>()) throw std::runtime_error("count does not match the lines");
  return {{"issues", std::move(issues)}, {"documentVersion", header.at("documentVersion")}};
}

}  // namespace sorvantide::testing
