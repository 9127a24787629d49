#pragma once
// The last few answers of a finder that reads one text, kept per thread: the rules of one
// segment ask for the same words of the same text several times (once per number, say).
// Keyed by the text's content, so an answer never outlives a change of the text.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::numbers {

template <typename Value, std::size_t Capacity = 4>
class RecentAnswers {
 public:
  // The answer for `text`: kept, or made by `make()` and kept in place of the oldest.
  // The reference holds until the next call on this object.
  template <typename Make>
  const Value& get(std::u16string_view text, Make make) {
    for (const auto& entry : entries_) {
      if (same_text(entry.first, text)) return entry.second;
    }
    Value made = make();
    if (entries_.size() >= Capacity) entries_.erase(entries_.begin());
    entries_.emplace_back(std::u16string(text), std::move(made));
    return entries_.back().second;
  }

 private:
  std::vector<std::pair<std::u16string, Value>> entries_;
};

}  // namespace sorvantide::local_qa::numbers
