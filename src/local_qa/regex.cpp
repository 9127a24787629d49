#define PCRE2_CODE_UNIT_WIDTH 16
#include "local_qa/regex.hpp"

#include <pcre2.h>

namespace sorvantide::local_qa {
namespace {

constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;

PCRE2_SPTR16 units(std::u16string_view text) { return reinterpret_cast<PCRE2_SPTR16>(text.data()); }

}  // namespace

struct Regex::Impl {
  pcre2_code_16* code = nullptr;
  pcre2_match_context_16* context = nullptr;
  ~Impl() {
    pcre2_match_context_free_16(context);
    pcre2_code_free_16(code);
  }
};

Regex::Regex(std::u16string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (flags & icase) options |= PCRE2_CASELESS;
  if (flags & unicode_classes) options |= PCRE2_UCP;
  int error = 0;
  PCRE2_SIZE offset = 0;
  impl_->code = pcre2_compile_16(units(pattern), pattern.size(), options, &error, &offset, nullptr);
  if (impl_->code == nullptr) {
    PCRE2_UCHAR16 buffer[256];
    pcre2_get_error_message_16(error, buffer, 256);
    std::string message;
    for (const PCRE2_UCHAR16* p = buffer; *p != 0; ++p) message.push_back(static_cast<char>(*p));
    throw RegexError("invalid regular expression at " + std::to_string(offset) + ": " + message);
  }
  pcre2_jit_compile_16(impl_->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  impl_->context = pcre2_match_context_create_16(nullptr);
  pcre2_set_match_limit_16(impl_->context, kMatchLimit);
  pcre2_set_depth_limit_16(impl_->context, kDepthLimit);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::search(std::u16string_view text, std::size_t start) const {
  if (start > text.size()) return std::nullopt;
  pcre2_match_data_16* data = pcre2_match_data_create_from_pattern_16(impl_->code, nullptr);
  const int result = pcre2_match_16(impl_->code, units(text), text.size(), start, 0, data, impl_->context);
  std::optional<RegexMatch> match;
  if (result > 0) {
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer_16(data);
    const uint32_t pairs = pcre2_get_ovector_count_16(data);
    match.emplace();
    match->begin = vector[0];
    match->end = vector[1];
    for (uint32_t g = 1; g < pairs; ++g) {
      if (static_cast<int>(g) < result && vector[2 * g] != PCRE2_UNSET) {
        match->groups.emplace_back(std::pair{vector[2 * g], vector[2 * g + 1]});
      } else {
        match->groups.emplace_back(std::nullopt);
      }
    }
  }
  pcre2_match_data_free_16(data);
  return match;
}

bool Regex::full_match(std::u16string_view text) const {
  const auto match = search(text, 0);
  if (!match) return false;
  if (match->begin == 0 && match->end == text.size()) return true;
  // The first match may be shorter than the whole text; try anchored at both ends.
  pcre2_match_data_16* data = pcre2_match_data_create_from_pattern_16(impl_->code, nullptr);
  const int result = pcre2_match_16(impl_->code, units(text), text.size(), 0,
                                    PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, impl_->context);
  pcre2_match_data_free_16(data);
  return result > 0;
}

std::vector<RegexMatch> Regex::find_all(std::u16string_view text) const {
  std::vector<RegexMatch> matches;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto match = search(text, start);
    if (!match) break;
    start = match->end > match->begin ? match->end : match->end + 1;
    matches.push_back(std::move(*match));
  }
  return matches;
}

}  // namespace sorvantide::local_qa
