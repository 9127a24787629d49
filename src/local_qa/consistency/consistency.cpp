#include "local_qa/consistency/consistency.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::consistency {
namespace {

// White space as the pages' expressions read "\s".
#define SORVANTIDE_SPACE u"[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

bool is_space(char16_t c) { return is_trim_space(c); }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Replaces every match of `pattern` by `replace(match)`.
template <typename Replace>
std::u16string replace_matches(const Regex& pattern, std::u16string_view text, Replace replace) {
  const auto matches = pattern.find_all(text);
  if (matches.empty()) return std::u16string(text);
  std::u16string out;
  std::size_t at = 0;
  for (const auto& m : matches) {
    out.append(text.substr(at, m.begin - at));
    out += replace(m);
    at = m.end;
  }
  out.append(text.substr(at));
  return out;
}

std::u16string_view group(const RegexMatch& m, std::u16string_view text, std::size_t g) {
  const auto& span = m.groups[g - 1];
  return span ? text.substr(span->first, span->second - span->first) : std::u16string_view();
}

// Each step of the key takes the text by value and hands it back unchanged (no copy) when
// it holds nothing for the step: most texts are untouched by most steps.
std::u16string ranges_as_bis(std::u16string text) {
  if (std::none_of(text.begin(), text.end(), [](char16_t c) { return c == u'-' || c == u'~' || c == u'～'; })) {
    return text;
  }
  static const Regex range(u"([0-9]|[a-z]{1,3})" SORVANTIDE_SPACE u"*[~～\\-]" SORVANTIDE_SPACE u"*([0-9])", Regex::icase);
  return replace_matches(range, text, [&](const RegexMatch& m) {
    return std::u16string(group(m, text, 1)) + u" bis " + std::u16string(group(m, text, 2));
  });
}

std::u16string decimal_commas_as_points(std::u16string text) {
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == u',' && is_digit(text[i - 1]) && is_digit(text[i + 1])) text[i] = u'.';
  }
  return text;
}

bool has_digit_then_space(std::u16string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (is_digit(text[i]) && is_space(text[i + 1])) return true;
  }
  return false;
}

// Whether one of the words starts somewhere in `text`: one pass, a word tried only where
// its capital stands.
bool holds_common_word(std::u16string_view text) {
  static const std::u16string_view kWords[] = {u"Delivery", u"Sequence", u"Target", u"Mouse", u"Acid",
                                               u"Amino",    u"Variant",  u"Example", u"Table", u"Figure"};
  // The words' capitals: D, S, T, M, A, V, E and F (a bit each, from 'A').
  constexpr std::uint32_t kCapitals = (1u << ('D' - 'A')) | (1u << ('S' - 'A')) | (1u << ('T' - 'A')) |
                                      (1u << ('M' - 'A')) | (1u << ('A' - 'A')) | (1u << ('V' - 'A')) |
                                      (1u << ('E' - 'A')) | (1u << ('F' - 'A'));
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t c = text[at];
    if (c < u'A' || c > u'Z' || (kCapitals & (1u << (c - u'A'))) == 0) continue;
    const std::u16string_view rest = text.substr(at);
    if (std::any_of(std::begin(kWords), std::end(kWords),
                    [&](std::u16string_view word) { return rest.starts_with(word); })) {
      return true;
    }
  }
  return false;
}

std::u16string lower_common_words(std::u16string text) {
  // Most texts hold none of the words: the literal test spares the expression.
  if (!holds_common_word(text)) return text;
  static const Regex words(u"\\b(?:Delivery|Sequence|Target|Mouse|Acid|Amino|Variant|Example|Table|Figure)\\b");
  return replace_matches(words, text, [&](const RegexMatch& m) {
    std::u16string word(text.substr(m.begin, m.end - m.begin));
    word[0] = static_cast<char16_t>(word[0] + 32);
    return word;
  });
}

std::u16string join_number_and_unit(std::u16string text) {
  if (!has_digit_then_space(text)) return text;
  static const Regex unit(u"([0-9])" SORVANTIDE_SPACE u"+(mg|kg|µg|ug|mL|ml|µL|uL|mm|cm)\\b");
  return replace_matches(unit, text, [&](const RegexMatch& m) {
    return std::u16string(group(m, text, 1)) + std::u16string(group(m, text, 2));
  });
}

bool is_paren(char16_t c) { return c == u'(' || c == u'（' || c == u')' || c == u'）'; }

// No white space around brackets; runs of white space as one space; trimmed.
std::u16string tidy_spaces(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (const char16_t c : text) {
    if (is_space(c)) {
      pending_space = true;
      continue;
    }
    if (pending_space && !out.empty() && !is_paren(c) && !is_paren(out.back())) out.push_back(u' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

bool has_han(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); i += numbers::code_point_width(text, i)) {
    if (numbers::is_han(numbers::code_point_at(text, i))) return true;
  }
  return false;
}

// A Chinese source without the filler words 所述, 其中, 该, punctuation and white space.
std::u16string soft_source(std::u16string_view source) {
  std::u16string out;
  for (std::size_t i = 0; i < source.size();) {
    const std::u16string_view rest = source.substr(i);
    if (rest.starts_with(u"所述") || rest.starts_with(u"其中")) {
      i += 2;
      continue;
    }
    const char32_t c = numbers::code_point_at(source, i);
    const std::size_t width = numbers::code_point_width(source, i);
    if (c != U'该' && !u_ispunct(c) && !u_isUWhiteSpace(c)) out.append(source.substr(i, width));
    i += width;
  }
  return out;
}

std::vector<ConflictingSegment> listed_members(const ConsistencyGroup& group, std::size_t self,
                                               const std::vector<const document::Segment*>& segments) {
  std::vector<std::size_t> listed;
  for (std::size_t k = 0; k < group.members.size() && listed.size() < kMaxConflictingSegments; ++k) {
    listed.push_back(group.members[k]);
  }
  if (std::find(listed.begin(), listed.end(), self) == listed.end()) listed.back() = self;
  std::vector<ConflictingSegment> out;
  for (const std::size_t position : listed) {
    const document::Segment& segment = *segments[position];
    out.push_back({segment.id, segment.display_id, segment.source, segment.target});
  }
  return out;
}

}  // namespace

std::u16string consistency_key(std::u16string_view text) {
  std::u16string key = ranges_as_bis(fold_full_width_digits(text));
  key = decimal_commas_as_points(std::move(key));
  key = lower_common_words(std::move(key));
  key = join_number_and_unit(std::move(key));
  return tidy_spaces(key);
}

namespace {

// A segment's source and target keys with their hashes (made where the keys are, on the
// run's threads); nothing for a segment with an empty target (it takes no part in the groups).
struct KeyPair {
  std::u16string source, target;
  std::size_t source_hash = 0, target_hash = 0;
};
using SegmentKeys = std::optional<KeyPair>;

SegmentKeys segment_keys(const document::Segment& segment) {
  const std::u16string target = to_utf16(segment.target);
  if (trim(target).empty()) return std::nullopt;
  KeyPair keys{consistency_key(to_utf16(segment.source)), consistency_key(target)};
  keys.source_hash = std::hash<std::u16string_view>()(keys.source);
  keys.target_hash = std::hash<std::u16string_view>()(keys.target);
  return keys;
}

constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

// The segments of one side (source or target) that share a key, found in one shard: the
// keys whose hash falls in the shard. Groups refer to the keys where they are: most
// segments form a group of their own, so no key is copied until a group turns out
// inconsistent. A group's members are chained through `next` (document order), so a group
// of one costs no list of its own.
struct PendingGroup {
  std::u16string_view key;
  std::size_t hash = 0;
  std::size_t first = kEnd, last = kEnd, count = 0;
  std::array<std::u16string_view, 2> other_keys;  // distinct keys of the other side (up to two)
  std::size_t other_count = 0;
};

struct FoundGroup {
  std::u16string_view key;
  std::vector<std::size_t> members;  // document order
};

// The inconsistent groups (two members or more, with two different keys on the other side)
// of one side's shard: groups of keys whose hash is `shard` modulo `shards`. `next` is the
// side's member chain, shared by its shards (each position is in one shard only).
std::vector<FoundGroup> inconsistent_groups_in_shard(const std::vector<SegmentKeys>& keys, bool by_source,
                                                     std::size_t shard, std::size_t shards,
                                                     std::vector<std::size_t>& next) {
  const auto key_of = [by_source](const KeyPair& pair) -> const std::u16string& {
    return by_source ? pair.source : pair.target;
  };
  const auto other_of = [by_source](const KeyPair& pair) -> const std::u16string& {
    return by_source ? pair.target : pair.source;
  };
  const auto hash_of = [by_source](const KeyPair& pair) { return by_source ? pair.source_hash : pair.target_hash; };
  // The shard is chosen by the hash's high bits, the table slot by its low bits.
  const auto in_shard = [&](const KeyPair& pair) { return (hash_of(pair) >> 40) % shards == shard; };
  std::size_t capacity = 16;
  while (capacity < 2 * keys.size() / shards) capacity *= 2;
  const std::size_t mask = capacity - 1;
  // Groups in order of first appearance, found through an open-addressed table of group
  // numbers (at most half full).
  std::vector<std::size_t> slots(capacity, kEnd);
  std::vector<PendingGroup> groups;
  groups.reserve(keys.size() / shards + 16);
  for (std::size_t position = 0; position < keys.size(); ++position) {
    if (!keys[position] || !in_shard(*keys[position])) continue;
    const KeyPair& pair = *keys[position];
    const std::u16string_view key = key_of(pair), other = other_of(pair);
    const std::size_t hash = hash_of(pair);
    std::size_t slot = hash & mask;
    while (slots[slot] != kEnd) {
      const PendingGroup& there = groups[slots[slot]];
      if (there.hash == hash && there.key == key) break;
      slot = (slot + 1) & mask;
    }
    if (slots[slot] == kEnd) {
      slots[slot] = groups.size();
      groups.push_back(PendingGroup{key, hash});
    }
    PendingGroup& pending = groups[slots[slot]];
    if (pending.count == 0) pending.first = position;
    else next[pending.last] = position;
    pending.last = position;
    ++pending.count;
    const auto known = pending.other_keys.begin() + static_cast<std::ptrdiff_t>(pending.other_count);
    if (pending.other_count < 2 && std::find(pending.other_keys.begin(), known, other) == known) {
      pending.other_keys[pending.other_count++] = other;
    }
  }
  std::vector<FoundGroup> found;
  for (const PendingGroup& pending : groups) {
    if (pending.count < 2 || pending.other_count < 2) continue;
    FoundGroup group{pending.key, {}};
    group.members.reserve(pending.count);
    for (std::size_t at = pending.first; at != kEnd; at = next[at]) group.members.push_back(at);
    found.push_back(std::move(group));
  }
  return found;
}

// Whether a target group's sources are Chinese and differ only in filler words.
bool only_filler_differs(const std::vector<const document::Segment*>& segments,
                         const std::vector<std::size_t>& members) {
  std::optional<std::u16string> common;
  for (const std::size_t position : members) {
    const std::u16string source = fold_full_width_digits(to_utf16(segments[position]->source));
    if (!has_han(source)) return false;
    std::u16string reduced = soft_source(source);
    if (reduced.empty() || (common && *common != reduced)) return false;
    common = std::move(reduced);
  }
  return true;
}

// `in_parallel(count, work)` calls work(k) for every k in [0, count), on several threads
// where it can.
using InParallel = std::function<void(std::size_t, const std::function<void(std::size_t)>&)>;

ConsistencyGroups groups_from_keys(const std::vector<const document::Segment*>& segments,
                                   const std::vector<SegmentKeys>& keys, const InParallel& in_parallel) {
  // Each side is grouped in shards by key hash, each shard on a thread of its own; a key's
  // group lies wholly in one shard. The groups then take their document order (the order of
  // their first members) back.
  constexpr std::size_t kShards = 4;
  const std::size_t shards = keys.size() >= 4096 ? kShards : 1;
  std::vector<std::size_t> source_next(keys.size(), kEnd), target_next(keys.size(), kEnd);
  std::vector<std::vector<FoundGroup>> found(2 * shards);
  in_parallel(2 * shards, [&](std::size_t k) {
    const bool by_source = k < shards;
    found[k] = inconsistent_groups_in_shard(keys, by_source, k % shards, shards, by_source ? source_next : target_next);
  });
  const auto in_document_order = [](std::vector<FoundGroup>* begin, std::vector<FoundGroup>* end) {
    std::vector<FoundGroup> groups;
    for (auto* shard = begin; shard != end; ++shard) std::move(shard->begin(), shard->end(), std::back_inserter(groups));
    std::sort(groups.begin(), groups.end(),
              [](const FoundGroup& a, const FoundGroup& b) { return a.members.front() < b.members.front(); });
    return groups;
  };

  ConsistencyGroups groups;
  for (FoundGroup& group : in_document_order(found.data(), found.data() + shards)) {
    for (const std::size_t position : group.members) groups.source_group_of[position] = groups.source_groups.size();
    groups.source_groups.push_back({std::u16string(group.key), std::move(group.members), false});
  }
  for (FoundGroup& group : in_document_order(found.data() + shards, found.data() + 2 * shards)) {
    const bool soft = only_filler_differs(segments, group.members);
    for (const std::size_t position : group.members) groups.target_group_of[position] = groups.target_groups.size();
    groups.target_groups.push_back({std::u16string(group.key), std::move(group.members), soft});
  }
  return groups;
}

}  // namespace

ConsistencyGroups build_consistency_groups(const std::vector<const document::Segment*>& segments) {
  std::vector<SegmentKeys> keys;
  keys.reserve(segments.size());
  for (const document::Segment* segment : segments) keys.push_back(segment_keys(*segment));
  return groups_from_keys(segments, keys, [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t k = 0; k < count; ++k) work(k);
  });
}

void build_consistency_maps(RunContext& run, std::vector<QAIssue>& /*issues*/) {
  // The keys are most of the work and each is the segment's own: they are made on the run's
  // threads, then grouped in document order.
  std::vector<SegmentKeys> keys(run.checked.size());
  for_each_position(run, run.checked.size(),
                    [&](std::size_t position) { keys[position] = segment_keys(*run.checked[position]); });
  const auto in_parallel = [&run](std::size_t count, const std::function<void(std::size_t)>& work) {
    for_each_position(run, count, work, 1);
  };
  run.maps.consistency = std::make_shared<const ConsistencyGroups>(groups_from_keys(run.checked, keys, in_parallel));
  // The groups hold copies of the keys they need; the keys (two texts per segment) are
  // handed back on the run's threads rather than one by one here.
  for_each_position(run, keys.size(), [&](std::size_t position) { keys[position].reset(); });
}

void check_consistency(SegmentCheck& check) {
  const ConsistencyGroups* groups = check.run.maps.consistency.get();
  if (groups == nullptr) return;
  const Texts& texts = check.texts();
  if (const auto found = groups->source_group_of.find(check.position); found != groups->source_group_of.end()) {
    const ConsistencyGroup& group = groups->source_groups[found->second];
    auto& issue = check.add(RuleKey::inconsistent_translation, Severity::major,
                            std::string(texts.text(TextKey::inconsistentTranslationMessage)));
    issue.suggestion = texts.format(TextKey::inconsistentTranslationSuggestion, {to_utf8(check.view.source.folded)});
    issue.inconsistent_group_key = "src:" + to_utf8(group.key);
    issue.conflicting_segments = listed_members(group, check.position, check.run.checked);
  }
  if (const auto found = groups->target_group_of.find(check.position); found != groups->target_group_of.end()) {
    const ConsistencyGroup& group = groups->target_groups[found->second];
    auto& issue = check.add(RuleKey::inconsistent_source, group.soft ? Severity::info : Severity::major,
                            std::string(texts.text(TextKey::inconsistentSourceMessage)));
    issue.inconsistent_group_key = "tgt:" + to_utf8(group.key);
    issue.conflicting_segments = listed_members(group, check.position, check.run.checked);
  }
}

}  // namespace sorvantide::local_qa::consistency
