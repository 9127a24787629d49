#include "util/utf8.hpp"

namespace sorvantide::util {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The allowed range of the byte after a lead byte; the later continuation bytes are
// always 0x80..0xBF.
struct Lead {
  int continuation_bytes;
  unsigned char second_low;
  unsigned char second_high;
};

bool lead_of(unsigned char c, Lead& lead) {
  if (c >= 0xC2 && c <= 0xDF) lead = {1, 0x80, 0xBF};
  else if (c == 0xE0) lead = {2, 0xA0, 0xBF};
  else if (c == 0xED) lead = {2, 0x80, 0x9F};  // no surrogates
  else if (c >= 0xE1 && c <= 0xEF) lead = {2, 0x80, 0xBF};
  else if (c == 0xF0) lead = {3, 0x90, 0xBF};
  else if (c == 0xF4) lead = {3, 0x80, 0x8F};  // nothing above U+10FFFF
  else if (c >= 0xF1 && c <= 0xF3) lead = {3, 0x80, 0xBF};
  else return false;
  return true;
}

}  // namespace

std::string replace_invalid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    Lead lead{};
    if (!lead_of(c, lead)) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; a sequence cut short is one replacement.
    std::size_t taken = 1;
    while (taken <= static_cast<std::size_t>(lead.continuation_bytes) && i + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + taken]);
      const bool fits = taken == 1 ? next >= lead.second_low && next <= lead.second_high : next >= 0x80 && next <= 0xBF;
      if (!fits) break;
      ++taken;
    }
    if (taken == static_cast<std::size_t>(lead.continuation_bytes) + 1) {
      out.append(bytes.substr(i, taken));
    } else {
      out += kReplacement;
    }
    i += taken;
  }
  return out;
}

std::optional<std::size_t> utf16_length(std::string_view bytes) {
  std::size_t units = 0;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++units;
      ++i;
      continue;
    }
    Lead lead{};
    if (!lead_of(c, lead) || i + static_cast<std::size_t>(lead.continuation_bytes) >= n) return std::nullopt;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < lead.second_low || second > lead.second_high) return std::nullopt;
    for (int k = 2; k <= lead.continuation_bytes; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      if (next < 0x80 || next > 0xBF) return std::nullopt;
    }
    // Four bytes stand for a code point beyond the basic plane: a surrogate pair.
    units += lead.continuation_bytes == 3 ? 2 : 1;
    i += static_cast<std::size_t>(lead.continuation_bytes) + 1;
  }
  return units;
}

namespace {

// The bytes a character takes, by its first byte (1 for one that cannot begin a longer
// character, so that it is checked, and refused, at once).
std::size_t sequence_length(unsigned char first) {
  if (first >= 0xC0 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF7) return 4;
  return 1;
}

}  // namespace

bool Utf8Stream::feed(std::string_view bytes) {
  if (failed_) return false;
  if (!held_.empty()) {
    const std::size_t needed = sequence_length(static_cast<unsigned char>(held_[0]));
    while (held_.size() < needed && !bytes.empty()) {
      held_.push_back(bytes.front());
      bytes.remove_prefix(1);
    }
    if (held_.size() < needed) return true;
    if (!utf16_length(held_)) return !(failed_ = true);
    held_.clear();
  }
  // Hold back a character the end of this piece cuts off.
  std::size_t whole = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (c < 0x80) break;
    if (c >= 0xC0) {
      if (sequence_length(c) > back) whole = bytes.size() - back;
      break;
    }
  }
  if (!utf16_length(bytes.substr(0, whole))) return !(failed_ = true);
  held_.assign(bytes.substr(whole));
  return true;
}

}  // namespace sorvantide::util
