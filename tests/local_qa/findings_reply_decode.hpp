#pragma once
// Reads a local run's reply (findings_reply.hpp) back into the JSON the findings' own
// to_json() writes, as the page's decoder does: {"issues": [...], "documentVersion": n}.
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace sorvantide::testing {

inline OrderedJson decode_findings_reply(std::string_view text) {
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
  OrderedJson issues = OrderedJson::array();
  while (line_start < text.size()) {
    const OrderedJson line = OrderedJson::parse(next_line());
    const OrderedJson& kind = kinds.at(line.at(1).get<std::size_t>());
    OrderedJson issue = {{"segmentId", line.at(0)},
                         {"origin", kind.at(0)},
                         {"severity", kind.at(1)},
                         {"category", kind.at(2)},
                         {"message", line.at(2)}};
    if (line.size() > 3) {
      for (const auto& [key, value] : line.at(3).items()) issue[key] = value;
    }
    if (!kind.at(3).is_null()) issue["ruleKey"] = kind.at(3);
    issues.push_back(std::move(issue));
  }
  if (issues.size() != header.at("count").get<std::size_t>()) throw std::runtime_error("count does not match the lines");
  return {{"issues", std::move(issues)}, {"documentVersion", header.at("documentVersion")}};
}

}  // namespace sorvantide::testing
