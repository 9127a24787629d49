#define PCRE2_CODE_UNIT_WIDTH 16
#include "local_qa/regex.hpp"

#include <pcre2.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace sorvantide::local_qa {
namespace {

constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
// A pattern is JIT-compiled once it has served this many searches: rules build some
// patterns per segment from the text at hand, and compiling those to machine code would
// cost more than it saves (and serialise threads on the JIT's memory allocator).
constexpr int kSearchesBeforeJit = 64;
// Capture pairs of the per-thread match block; patterns with more groups get their own.
constexpr uint32_t kSharedPairs = 64;

struct MatchDataDeleter {
  void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data_16, MatchDataDeleter>;

// One match block per thread, reused by every search so that its buffers (and the
// interpreter's backtracking frames) are not allocated again for each match.
pcre2_match_data_16* thread_match_data() {
  thread_local MatchData data(pcre2_match_data_create_16(kSharedPairs, nullptr));
  return data.get();
}

PCRE2_SPTR16 units(std::u16string_view text) { return reinterpret_cast<PCRE2_SPTR16>(text.data()); }

}  // namespace

struct Regex::Impl {
  pcre2_code_16* code = nullptr;
  uint32_t pairs = 1;  // capture groups + 1
  pcre2_match_context_16* context = nullptr;
  // A JIT-compiled copy of `code`, published once ready; matches use it when present.
  std::atomic<pcre2_code_16*> jit_code{nullptr};
  std::atomic<int> searches{0};
  std::once_flag jit_once;

  ~Impl() {
    pcre2_code_free_16(jit_code.load());
    pcre2_match_context_free_16(context);
    pcre2_code_free_16(code);
  }

  const pcre2_code_16* code_for_match() {
    if (pcre2_code_16* jitted = jit_code.load(std::memory_order_acquire)) return jitted;
    if (searches.fetch_add(1, std::memory_order_relaxed) + 1 >= kSearchesBeforeJit) {
      std::call_once(jit_once, [this] {
        pcre2_code_16* copy = pcre2_code_copy_16(code);
        if (copy == nullptr) return;
        if (pcre2_jit_compile_16(copy, PCRE2_JIT_COMPLETE) != 0) {
          pcre2_code_free_16(copy);  // no JIT here: the interpreter serves
          return;
        }
        jit_code.store(copy, std::memory_order_release);
      });
      if (pcre2_code_16* jitted = jit_code.load(std::memory_order_acquire)) return jitted;
    }
    return code;
  }

  // Runs one match; returns the result code and the ovector (valid until the next match
  // on this thread).
  int match(std::u16string_view text, std::size_t start, uint32_t options, MatchData& own,
            const PCRE2_SIZE** vector) {
    pcre2_match_data_16* data = nullptr;
    if (pairs <= kSharedPairs) {
      data = thread_match_data();
    } else {
      own.reset(pcre2_match_data_create_from_pattern_16(code, nullptr));
      data = own.get();
    }
    const int result = pcre2_match_16(code_for_match(), units(text), text.size(), start, options, data, context);
    *vector = pcre2_get_ovector_pointer_16(data);
    return result;
  }
};

namespace {

// Compiled patterns by flags and pattern text. Bounded: when full it starts over, which
// only costs recompiling what is still in use.
class PatternCache {
 public:
  static constexpr std::size_t kCapacity = 4096;

  std::shared_ptr<Regex::Impl> find(const std::u16string& key) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : found->second;
  }
  void store(std::u16string key, std::shared_ptr<Regex::Impl> impl) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_.emplace(std::move(key), std::move(impl));
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::u16string, std::shared_ptr<Regex::Impl>> entries_;
};

PatternCache& pattern_cache() {
  static PatternCache cache;
  return cache;
}

}  // namespace

Regex::Regex(std::u16string_view pattern, unsigned flags) {
  std::u16string key(1, static_cast<char16_t>(u'0' + flags));
  key.append(pattern);
  impl_ = pattern_cache().find(key);
  if (impl_) return;
  impl_ = std::make_shared<Impl>();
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
  uint32_t groups = 0;
  pcre2_pattern_info_16(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
  impl_->pairs = groups + 1;
  impl_->context = pcre2_match_context_create_16(nullptr);
  pcre2_set_match_limit_16(impl_->context, kMatchLimit);
  pcre2_set_depth_limit_16(impl_->context, kDepthLimit);
  pattern_cache().store(std::move(key), impl_);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::search(std::u16string_view text, std::size_t start) const {
  return search_bounded(text, start).match;
}

Regex::Outcome Regex::search_bounded(std::u16string_view text, std::size_t start) const {
  if (start > text.size()) return {};
  MatchData own;
  const PCRE2_SIZE* vector = nullptr;
  const int result = impl_->match(text, start, 0, own, &vector);
  if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
      result == PCRE2_ERROR_HEAPLIMIT || result == PCRE2_ERROR_JIT_STACKLIMIT) {
    return {std::nullopt, true};
  }
  if (result <= 0) return {};
  RegexMatch match;
  match.begin = vector[0];
  match.end = vector[1];
  for (uint32_t g = 1; g < impl_->pairs; ++g) {
    if (static_cast<int>(g) < result && vector[2 * g] != PCRE2_UNSET) {
      match.groups.emplace_back(std::pair{vector[2 * g], vector[2 * g + 1]});
    } else {
      match.groups.emplace_back(std::nullopt);
    }
  }
  return {std::move(match), false};
}

bool Regex::full_match(std::u16string_view text) const {
  MatchData own;
  const PCRE2_SIZE* vector = nullptr;
  return impl_->match(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, own, &vector) > 0;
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
