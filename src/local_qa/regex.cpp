#define PCRE2_CODE_UNIT_WIDTH 16
#include "local_qa/regex.hpp"

#include <pcre2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace sorvantide::local_qa {
namespace {

constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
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

// The white space of the pages' JavaScript expressions besides PCRE2's ASCII `\s`, written
// as the characters themselves so that it reads the same whichever escapes a pattern uses.
constexpr std::u16string_view kUnicodeSpaces = u"\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000\uFEFF";

// `\s` and `\S` as JavaScript reads them: every Unicode white space (U+00A0, U+202F,
// U+3000, U+FEFF, ...), while `\d`, `\w` and `\b` stay ASCII as there. Escaped backslashes,
// `\Q...\E` quoting and character classes are followed so only real `\s` escapes change.
// Inside a class `\S` becomes `\P{Xsp}`, which still counts U+FEFF as non-space.
std::u16string javascript_white_space(std::u16string_view pattern) {
  if (pattern.find(u'\\') == std::u16string_view::npos) return std::u16string(pattern);
  std::u16string out;
  out.reserve(pattern.size() + 32);
  bool in_class = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    if (c == u'\\' && i + 1 < pattern.size()) {
      const char16_t next = pattern[i + 1];
      if (next == u'Q') {  // quoted literal text up to \E
        const std::size_t end = pattern.find(u"\\E", i + 2);
        const std::size_t stop = end == std::u16string_view::npos ? pattern.size() : end + 2;
        out.append(pattern.substr(i, stop - i));
        i = stop;
        continue;
      }
      if (next == u's') {
        if (in_class) {
          out += u"\\s";
          out += kUnicodeSpaces;
        } else {
          out += u"[\\s";
          out += kUnicodeSpaces;
          out += u']';
        }
      } else if (next == u'S') {
        if (in_class) {
          out += u"\\P{Xsp}";
        } else {
          out += u"[^\\s";
          out += kUnicodeSpaces;
          out += u']';
        }
      } else {
        out += c;
        out += next;
      }
      i += 2;
      continue;
    }
    if (!in_class && c == u'[') {
      in_class = true;
      out += c;
      ++i;
      if (i < pattern.size() && pattern[i] == u'^') out += pattern[i++];
      if (i < pattern.size() && pattern[i] == u']') out += pattern[i++];  // a literal ] first
      continue;
    }
    if (in_class && c == u'[' && i + 1 < pattern.size() && pattern[i + 1] == u':') {
      const std::size_t end = pattern.find(u":]", i + 2);  // a POSIX class such as [:alpha:]
      if (end != std::u16string_view::npos) {
        out.append(pattern.substr(i, end + 2 - i));
        i = end + 2;
        continue;
      }
    }
    if (in_class && c == u']') in_class = false;
    out += c;
    ++i;
  }
  return out;
}

// Whether any unit of the text is a surrogate: sixteen units at a time where the processor
// has SSE2 (every x86-64 one), then four at a time.
bool has_surrogate(std::u16string_view text) {
  constexpr std::uint64_t kMask = 0xF800F800F800F800ull;
  constexpr std::uint64_t kSurrogate = 0xD800D800D800D800ull;
  constexpr std::uint64_t kOnes = 0x0001000100010001ull;
  constexpr std::uint64_t kHigh = 0x8000800080008000ull;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 8));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(low, mask), surrogate),
                                      _mm_cmpeq_epi16(_mm_and_si128(high, mask), surrogate));
    if (_mm_movemask_epi8(hits) != 0) return true;
  }
#endif
  for (; i + 4 <= text.size(); i += 4) {
    std::uint64_t units = 0;
    std::memcpy(&units, text.data() + i, sizeof units);
    const std::uint64_t diff = (units & kMask) ^ kSurrogate;  // a zero lane is a surrogate
    if (((diff - kOnes) & ~diff & kHigh) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if ((text[i] & 0xF800) == 0xD800) return true;
  }
  return false;
}

}  // namespace

namespace {

// Compiles `pattern` with the given options and extra options; null when it does not compile
// (the error code and offset then say why).
pcre2_code_16* compile_pattern(std::u16string_view pattern, uint32_t options, uint32_t extra_options, int* error,
                               PCRE2_SIZE* offset) {
  int ignored_error = 0;
  PCRE2_SIZE ignored_offset = 0;
  pcre2_compile_context_16* context = nullptr;
  if (extra_options != 0) {
    context = pcre2_compile_context_create_16(nullptr);
    if (context == nullptr) return nullptr;
    pcre2_set_compile_extra_options_16(context, extra_options);
  }
  pcre2_code_16* code = pcre2_compile_16(units(pattern), pattern.size(), options, error ? error : &ignored_error,
                                         offset ? offset : &ignored_offset, context);
  pcre2_compile_context_free_16(context);
  return code;
}

bool well_formed(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if ((c & 0xFC00) == 0xD800) {
      if (i + 1 >= units.size() || (units[i + 1] & 0xFC00) != 0xDC00) return false;
      ++i;
    } else if ((c & 0xFC00) == 0xDC00) {
      return false;
    }
  }
  return true;
}

bool checked_valid(std::u16string_view text) { return !has_surrogate(text) || well_formed(text); }

// Up to this length a subject outside the named texts is checked on every search (most
// hold no surrogate, which one pass sixteen units at a time tells); longer ones are worth
// naming once.
constexpr std::size_t kShortSubject = 256;

// The texts the live WellFormedText scopes of this thread name, innermost last. Only
// well-formed texts are kept; a scope over an ill-formed one names nothing.
std::vector<std::u16string_view>& named_texts() {
  thread_local std::vector<std::u16string_view> texts;
  return texts;
}

// The live named text that holds all of `text`, or null.
const std::u16string_view* named_text_holding(std::u16string_view text) {
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const auto end = reinterpret_cast<std::uintptr_t>(text.data() + text.size());
  const auto& named = named_texts();
  for (auto it = named.rbegin(); it != named.rend(); ++it) {
    // As integers: the subject and the named text may be unrelated buffers.
    const auto from = reinterpret_cast<std::uintptr_t>(it->data());
    const auto to = reinterpret_cast<std::uintptr_t>(it->data() + it->size());
    if (begin >= from && end <= to) return &*it;
  }
  return nullptr;
}

}  // namespace

WellFormedText::WellFormedText(std::u16string_view text) {
  // A text inside one already named needs no scan of its own: a search over it is judged
  // by its ends there.
  if (text.empty() || named_text_holding(text) != nullptr || !checked_valid(text)) return;
  named_texts().push_back(text);
  named_ = true;
}

WellFormedText::~WellFormedText() {
  if (named_) named_texts().pop_back();
}

// Whether a subject is well-formed UTF-16 (no lone surrogate). PCRE2 checks the whole
// subject on every match unless told it is valid, which makes a rule that tries a pattern
// at each position of a long segment quadratic; the texts a rule scans are named once by
// a WellFormedText, and a subject inside one of them is answered from its ends.
bool valid_utf16(std::u16string_view text) {
  if (text.empty()) return true;
  // Short subjects too: most searches run over a segment's texts or slices of them, and
  // a look at the few named texts costs less than reading the subject again.
  if (named_text_holding(text) != nullptr) {
    // Inside a well-formed text: broken only where the slice cuts a pair.
    return (text.front() & 0xFC00) != 0xDC00 && (text.back() & 0xFC00) != 0xD800;
  }
  return checked_valid(text);
}

namespace {

// How a match is tied to its start position.
enum class Anchoring { none, start, whole };

// One compiled form of a pattern, JIT-compiled where the JIT takes it (the interpreter
// serves a pattern the JIT refuses).
struct CompiledForm {
  pcre2_code_16* code = nullptr;
  bool jitted = false;

  void compile(std::u16string_view pattern, uint32_t options, uint32_t extra_options) {
    code = compile_pattern(pattern, options, extra_options, nullptr, nullptr);
    jit();
  }
  // Matches run on the JIT's own small stack (32 KiB of machine stack): a start position
  // that needs more fails at the limit, as the interpreter's depth limit makes it fail.
  void jit() {
    jitted = code != nullptr && pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE) == 0;
  }
  ~CompiledForm() { pcre2_code_free_16(code); }
};

}  // namespace

struct Regex::Impl {
  // Compiled for well-formed subjects (matched without PCRE2's own per-match check), and
  // JIT-compiled at once: every pattern is either a rule's own or one built from a small
  // set (units, letters, glossary terms), kept in the pattern cache and used again and again.
  CompiledForm unanchored;
  // The same pattern anchored at the start, and at both ends, for `match_at`, `full_match`
  // and the retry of single start positions: the JIT takes anchoring only at compile time.
  // Made when first needed.
  CompiledForm at_start;
  CompiledForm whole;
  std::once_flag at_start_once;
  std::once_flag whole_once;
  // The same pattern for subjects with lone surrogates (interpreted), compiled when first needed.
  pcre2_code_16* lenient = nullptr;
  std::once_flag lenient_once;
  std::u16string pattern;    // as compiled, for the other forms
  uint32_t compile_options = 0;
  uint32_t extra_options = 0;
  uint32_t pairs = 1;  // capture groups + 1
  pcre2_match_context_16* context = nullptr;

  ~Impl() {
    pcre2_match_context_free_16(context);
    pcre2_code_free_16(lenient);
  }

  const pcre2_code_16* lenient_code() {
    std::call_once(lenient_once, [this] {
      lenient = compile_pattern(pattern, compile_options | PCRE2_MATCH_INVALID_UTF, extra_options, nullptr, nullptr);
    });
    return lenient;
  }

  const CompiledForm& form(Anchoring anchoring) {
    switch (anchoring) {
      case Anchoring::start:
        std::call_once(at_start_once, [this] { at_start.compile(pattern, compile_options | PCRE2_ANCHORED, extra_options); });
        return at_start.code != nullptr ? at_start : unanchored;
      case Anchoring::whole:
        std::call_once(whole_once, [this] {
          whole.compile(pattern, compile_options | PCRE2_ANCHORED | PCRE2_ENDANCHORED, extra_options);
        });
        return whole.code != nullptr ? whole : unanchored;
      case Anchoring::none:
        break;
    }
    return unanchored;
  }

  // The match of a successful result code.
  RegexMatch result(int code, const PCRE2_SIZE* vector) const {
    RegexMatch match;
    match.begin = vector[0];
    match.end = vector[1];
    match.groups.reserve(pairs - 1);  // one allocation, not one per doubling
    for (uint32_t g = 1; g < pairs; ++g) {
      if (static_cast<int>(g) < code && vector[2 * g] != PCRE2_UNSET) {
        match.groups.emplace_back(std::pair{vector[2 * g], vector[2 * g + 1]});
      } else {
        match.groups.emplace_back(std::nullopt);
      }
    }
    return match;
  }

  // Runs one match; returns the result code and the ovector (valid until the next match
  // on this thread).
  int match(std::u16string_view text, std::size_t start, Anchoring anchoring, MatchData& own,
            const PCRE2_SIZE** vector) {
    pcre2_match_data_16* data = nullptr;
    if (pairs <= kSharedPairs) {
      data = thread_match_data();
    } else {
      own.reset(pcre2_match_data_create_from_pattern_16(unanchored.code, nullptr));
      data = own.get();
    }
    uint32_t options = 0;
    if (anchoring == Anchoring::start) options = PCRE2_ANCHORED;
    if (anchoring == Anchoring::whole) options = PCRE2_ANCHORED | PCRE2_ENDANCHORED;
    int result = PCRE2_ERROR_NOMATCH;
    if (valid_utf16(text)) {
      const CompiledForm& compiled = form(anchoring);
      if (compiled.jitted) {
        // The JIT fast path: the same match as pcre2_match without its option checks.
        result = pcre2_jit_match_16(compiled.code, units(text), text.size(), start, 0, data, context);
      } else {
        // An anchored form carries its anchoring; the options only repeat it.
        result = pcre2_match_16(compiled.code, units(text), text.size(), start, options | PCRE2_NO_UTF_CHECK, data,
                                context);
      }
    } else if (const pcre2_code_16* tolerant = lenient_code()) {
      result = pcre2_match_16(tolerant, units(text), text.size(), start, options, data, context);
    }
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
  uint32_t options = PCRE2_UTF;
  if (flags & icase) options |= PCRE2_CASELESS;
  if (flags & unicode_classes) options |= PCRE2_UCP;
  // `\xhh`, `\uhhhh` and `\u{h...}` as the pages' Unicode expressions read them.
  const uint32_t extra_options = (flags & javascript_escapes) ? PCRE2_EXTRA_ALT_BSUX : 0;
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::u16string translated = javascript_white_space(pattern);
  impl_->unanchored.code = compile_pattern(translated, options, extra_options, &error, &offset);
  impl_->pattern = translated;
  impl_->compile_options = options;
  impl_->extra_options = extra_options;
  if (impl_->unanchored.code == nullptr) {
    PCRE2_UCHAR16 buffer[256];
    pcre2_get_error_message_16(error, buffer, 256);
    std::string message;
    for (const PCRE2_UCHAR16* p = buffer; *p != 0; ++p) message.push_back(static_cast<char>(*p));
    throw RegexError("invalid regular expression at " + std::to_string(offset) + ": " + message);
  }
  uint32_t groups = 0;
  pcre2_pattern_info_16(impl_->unanchored.code, PCRE2_INFO_CAPTURECOUNT, &groups);
  impl_->pairs = groups + 1;
  impl_->unanchored.jit();
  impl_->context = pcre2_match_context_create_16(nullptr);
  pcre2_set_match_limit_16(impl_->context, kMatchLimit);
  pcre2_set_depth_limit_16(impl_->context, kDepthLimit);
  pattern_cache().store(std::move(key), impl_);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

namespace {

thread_local const std::atomic<bool>* scan_cancel_flag = nullptr;

bool hit_a_limit(int result) {
  return result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
         result == PCRE2_ERROR_HEAPLIMIT || result == PCRE2_ERROR_JIT_STACKLIMIT;
}

// The next start position after `at`: one code point on.
std::size_t next_start(std::u16string_view text, std::size_t at) {
  if (at + 1 < text.size() && (text[at] & 0xFC00) == 0xD800 && (text[at + 1] & 0xFC00) == 0xDC00) return at + 2;
  return at + 1;
}

}  // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(scan_cancel_flag) { scan_cancel_flag = flag; }
CancelScope::~CancelScope() { scan_cancel_flag = previous_; }

std::optional<RegexMatch> Regex::search(std::u16string_view text, std::size_t start, LimitBudget* budget) const {
  if (scan_cancel_flag != nullptr && scan_cancel_flag->load(std::memory_order_relaxed)) throw ScanCancelled();
  if (start > text.size()) return std::nullopt;
  MatchData own;
  const PCRE2_SIZE* vector = nullptr;
  int result = impl_->match(text, start, Anchoring::none, own, &vector);
  if (hit_a_limit(result)) {
    // One start position (or the sum over a very long text) ran out of steps. Rather than
    // end the scan there and lose every later match, try each start position on its own,
    // skipping only those that exhaust the limit by themselves.
    LimitBudget local;
    LimitBudget& limits = budget != nullptr ? *budget : local;
    result = PCRE2_ERROR_NOMATCH;
    for (std::size_t at = start; at <= text.size(); at = next_start(text, at)) {
      if (scan_cancel_flag != nullptr && scan_cancel_flag->load(std::memory_order_relaxed)) throw ScanCancelled();
      result = impl_->match(text, at, Anchoring::start, own, &vector);
      if (result > 0) break;
      if (hit_a_limit(result)) {
        ++limits.skipped_starts;
        if (limits.skipped_starts >= LimitBudget::kMaxSkippedStarts) {
          limits.exhausted = true;
          return std::nullopt;
        }
      }
      result = PCRE2_ERROR_NOMATCH;
    }
  }
  if (result <= 0) return std::nullopt;
  return impl_->result(result, vector);
}

std::optional<RegexMatch> Regex::match_at(std::u16string_view text, std::size_t at) const {
  if (scan_cancel_flag != nullptr && scan_cancel_flag->load(std::memory_order_relaxed)) throw ScanCancelled();
  if (at > text.size()) return std::nullopt;
  MatchData own;
  const PCRE2_SIZE* vector = nullptr;
  const int result = impl_->match(text, at, Anchoring::start, own, &vector);
  if (result <= 0) return std::nullopt;
  return impl_->result(result, vector);
}

bool Regex::full_match(std::u16string_view text) const {
  if (scan_cancel_flag != nullptr && scan_cancel_flag->load(std::memory_order_relaxed)) throw ScanCancelled();
  MatchData own;
  const PCRE2_SIZE* vector = nullptr;
  return impl_->match(text, 0, Anchoring::whole, own, &vector) > 0;
}

std::vector<RegexMatch> Regex::find_all(std::u16string_view text, LimitBudget* budget) const {
  LimitBudget local;
  LimitBudget& limits = budget != nullptr ? *budget : local;
  std::vector<RegexMatch> matches;
  // The text is the same for every search of the scan: checked once.
  const WellFormedText checked(text.size() > kShortSubject ? text : std::u16string_view());
  std::size_t start = 0;
  while (start <= text.size() && !limits.exhausted) {
    auto match = search(text, start, &limits);
    if (!match) break;
    start = match->end > match->begin ? match->end : match->end + 1;
    matches.push_back(std::move(*match));
  }
  return matches;
}

}  // namespace sorvantide::local_qa
