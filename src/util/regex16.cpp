/*
 * Compiles a pattern once with PCRE2 and answers each search with offset pairs for the whole match
 * and its groups. The constructor fills Impl with the compiled code and a match context that
 * carries the limits. search and match_at both go through run and differ only in anchoring, and
 * find_all repeats search. Matching only reads Impl; the scratch block for offsets belongs to the
 * calling thread.
 */
#include "util/regex16.hpp"

// Must come before the include: it makes the unsuffixed pcre2_ names mean the 16-bit library.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace sorvantide::util {
namespace {

// Generous for every pattern of the rule engine, small enough to stop runaway backtracking.
constexpr std::uint32_t kMatchLimit = 1'000'000;
constexpr std::uint32_t kDepthLimit = 10'000;

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

struct Regex16::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Impl() {
    if (context) pcre2_match_context_free(context);
    if (code) pcre2_code_free(code);
  }
};

Regex16::Regex16(std::u16string_view pattern, std::uint32_t flags) : impl_(std::make_unique<Impl>()) {
  std::uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
  if (flags & kCaseless) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                              &error, &error_offset, nullptr);
  // Throwing here still destroys impl_, whose null pointers the destructor skips.
  if (!impl_->code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, 256);
    std::string message;
    for (const PCRE2_UCHAR* p = buffer; *p; ++p) message.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    throw RegexError("regular expression error at offset " + std::to_string(error_offset) + ": " + message);
  }
  // JIT is an optimisation only; the interpreter serves when it is unavailable.
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
  impl_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl_->context, kMatchLimit);
  pcre2_set_depth_limit(impl_->context, kDepthLimit);
}

Regex16::~Regex16() = default;
// A moved-from object has a null impl_, so it may only be destroyed or assigned to.
Regex16::Regex16(Regex16&&) noexcept = default;
Regex16& Regex16::operator=(Regex16&&) noexcept = default;

std::optional<RegexMatch> Regex16::run(std::u16string_view text, std::size_t from, bool anchored) const {
  // An offset equal to the size is allowed, because an empty match can sit at the very end.
  if (from > text.size()) return std::nullopt;
  // One block per thread serves every pattern, so its offsets must be copied out before the next
  // run on that thread overwrites them.
  thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(256, nullptr));
  std::uint32_t options = PCRE2_NO_UTF_CHECK;
  if (anchored) options |= PCRE2_ANCHORED;
  // An empty view may carry a null pointer; PCRE2 wants a valid one.
  static const char16_t empty = 0;
  const char16_t* subject = text.empty() ? &empty : text.data();
  // The whole text goes in with a start offset, not a cut-off view, so the offsets count from the
  // start of the text.
  int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), from, options,
                       data.get(), impl_->context);
  if (rc <= 0) return std::nullopt;  // no match, match limit reached, or too many groups
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  std::uint32_t group_count = 0;
  pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &group_count);
  RegexMatch match;
  match.groups.reserve(group_count + 1);
  for (std::uint32_t i = 0; i <= group_count; ++i) {
    // rc is one more than the highest group that was set. For (a)|(b) on "a" rc is 2, so group 2
    // lies beyond it; on "b" rc is 3 and group 1 is PCRE2_UNSET. Both become npos.
    if (i < static_cast<std::uint32_t>(rc) && ovector[2 * i] != PCRE2_UNSET) {
      match.groups.emplace_back(ovector[2 * i], ovector[2 * i + 1]);
    } else {
      match.groups.emplace_back(RegexMatch::npos, RegexMatch::npos);
    }
  }
  return match;
}

std::optional<RegexMatch> Regex16::search(std::u16string_view text, std::size_t from) const {
  return run(text, from, false);
}

std::optional<RegexMatch> Regex16::match_at(std::u16string_view text, std::size_t at) const {
  return run(text, at, true);
}

std::vector<RegexMatch> Regex16::find_all(std::u16string_view text) const {
  std::vector<RegexMatch> matches;
  std::size_t from = 0;
  while (from <= text.size()) {
    auto match = search(text, from);
    if (!match) break;
    // Without the extra step an empty match would be found again forever. With x* on "axx" the
    // matches are 0-0, 1-3 and 3-3, then from becomes 4 and the loop ends.
    from = match->end() > match->begin() ? match->end() : match->begin() + 1;
    matches.push_back(std::move(*match));
  }
  return matches;
}

}  // namespace sorvantide::util
