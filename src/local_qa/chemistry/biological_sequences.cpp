/*
 * Compares nucleotide and protein sequences paragraph by paragraph and reports the stretch in
 * which source and target differ. The checked segments are grouped into paragraphs, each paragraph
 * is compared into its own result slot, and the slots are then appended in order. A comparison
 * reads each side into letters that remember their segment and offset, classifies the source, and
 * gives up without a finding unless the target uses the same alphabet. Common ends are then
 * stripped, and what is left is mapped back to the segments that hold it.
 */
#include "local_qa/chemistry/biological_sequences.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

enum class SequenceKind { nucleotide, protein };

constexpr std::u16string_view kNucleotideLetters = u"ACGUTRYWSKMDVHBN";
constexpr std::u16string_view kProteinLetters = u"ACDEFGHIKLMNPQRSTVWY";

// One letter of a sequence: which segment of the paragraph holds it and where.
struct SequenceLetter {
  char16_t letter;
  std::size_t part;   // index of the segment within the paragraph
  std::size_t index;  // UTF-16 offset within that segment's text
};

struct Sequence {
  std::vector<SequenceLetter> letters;
  std::size_t longest_run = 0;  // the longest run of consecutive letters
};

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Formatting tags and sequence labels are not part of the sequence.
std::u16string blank_labels_and_tags(std::u16string text) {
  static const Regex ignored(
      u"</?(?:g|sub|sup|mrk)(?:\\s[^<>]*)?/?>|(?<![A-Za-z0-9])SEQ\\s*ID\\s*NOs?\\s*[:：]?\\s*[0-9]+"
      u"|序列(?:编号|号)\\s*[:：]?\\s*[0-9]+",
      Regex::icase);
  LimitBudget budget;
  // Matches are overwritten with blanks, not erased, so the length stays the same.
  // SequenceLetter::index is later used as an offset into the unblanked text and would point to
  // the wrong place otherwise.
  for (const auto& m : ignored.find_all(text, &budget)) std::fill(text.begin() + m.begin, text.begin() + m.end, u' ');
  return text;
}

// The letters of the paragraph's texts (joined by line breaks), or nothing when a text
// holds anything but Latin letters, white space and digits.
std::optional<Sequence> read_sequence(const std::vector<std::u16string>& parts) {
  Sequence sequence;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const std::u16string text = blank_labels_and_tags(parts[p]);
    std::size_t run = 0;  // a line break between parts ends a run
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (is_ascii_letter(c)) {
        // Letters are stored in upper case, so a difference in case alone is never reported.
        sequence.letters.push_back({upper(c), p, i});
        sequence.longest_run = std::max(sequence.longest_run, ++run);
        continue;
      }
      run = 0;
      if ((c >= u'0' && c <= u'9') || is_trim_space(c)) continue;
      return std::nullopt;
    }
  }
  return sequence;
}

// An empty sequence passes for either kind. A target without letters therefore still reaches the
// comparison, where the whole source sequence counts as differing.
bool all_of_kind(const Sequence& sequence, SequenceKind kind) {
  const std::u16string_view allowed = kind == SequenceKind::nucleotide ? kNucleotideLetters : kProteinLetters;
  return std::all_of(sequence.letters.begin(), sequence.letters.end(),
                     [&](const SequenceLetter& l) { return allowed.find(l.letter) != std::u16string_view::npos; });
}

std::optional<SequenceKind> source_kind(const Sequence& source) {
  // Running text made of short words fails here, and so does a sequence written in blocks: blocks
  // of ten letters have a longest run of 10.
  if (source.longest_run < 15) return std::nullopt;
  // Nucleotides are tried first because A, C, G and T are also protein letters. A run of 24
  // letters from ACGT is a nucleotide sequence, while 24 letters that include an L are neither
  // kind, since a protein needs 30.
  if (source.letters.size() >= 20 && all_of_kind(source, SequenceKind::nucleotide)) return SequenceKind::nucleotide;
  if (source.letters.size() >= 30 && all_of_kind(source, SequenceKind::protein)) return SequenceKind::protein;
  return std::nullopt;
}

// The span of a side's differing letters [from, to) that fall in segment `part`.
std::optional<std::pair<std::size_t, std::size_t>> differing_span(const Sequence& sequence, std::size_t from,
                                                                  std::size_t to, std::size_t part) {
  // The span reaches from the first to the last differing letter in the segment, so digits and
  // blanks between them are included.
  std::optional<std::pair<std::size_t, std::size_t>> span;
  for (std::size_t k = from; k < to; ++k) {
    const SequenceLetter& l = sequence.letters[k];
    if (l.part != part) continue;
    if (!span) span = {l.index, l.index + 1};
    span->second = l.index + 1;
  }
  return span;
}

// Adds one issue for each segment touched by the difference, all with the same message giving the
// two total lengths.
void compare_paragraph(const RunContext& run, const std::vector<const document::Segment*>& paragraph,
                       std::vector<QAIssue>& issues) {
  std::vector<std::u16string> sources, targets;
  for (const auto* segment : paragraph) {
    sources.push_back(to_utf16(segment->source));
    targets.push_back(to_utf16(segment->target));
  }
  const auto source = read_sequence(sources);
  if (!source) return;
  const auto kind = source_kind(*source);
  if (!kind) return;
  const auto target = read_sequence(targets);
  if (!target || !all_of_kind(*target, *kind)) return;

  const auto& s = source->letters;
  const auto& t = target->letters;
  std::size_t prefix = 0;
  while (prefix < s.size() && prefix < t.size() && s[prefix].letter == t[prefix].letter) ++prefix;
  if (prefix == s.size() && prefix == t.size()) return;  // the same sequence
  std::size_t suffix = 0;
  // The suffix may use only letters that the prefix left over, so the two never overlap. For AAAA
  // against AAA the prefix is 3 and the target has none left, so the suffix is 0 and the
  // difference is the fourth source letter.
  while (suffix < s.size() - prefix && suffix < t.size() - prefix &&
         s[s.size() - 1 - suffix].letter == t[t.size() - 1 - suffix].letter) {
    ++suffix;
  }
  const Texts& texts = run.texts;
  const std::string message = std::string(texts.text(TextKey::biologicalSequenceTexts_sourceLength)) + ": " +
                              std::to_string(s.size()) + "; " +
                              std::string(texts.text(TextKey::biologicalSequenceTexts_targetLength)) + ": " +
                              std::to_string(t.size()) + ".";
  for (std::size_t part = 0; part < paragraph.size(); ++part) {
    const auto source_span = differing_span(*source, prefix, s.size() - suffix, part);
    const auto target_span = differing_span(*target, prefix, t.size() - suffix, part);
    if (!source_span && !target_span) continue;
    QAIssue issue;
    issue.segment_id = paragraph[part]->id;
    issue.severity = Severity::major;
    issue.category = std::string(texts.category(RuleKey::biological_sequence));
    issue.rule = RuleKey::biological_sequence;
    issue.message = message;
    issue.suggestion = std::string(texts.text(TextKey::biologicalSequenceTexts_suggestion));
    if (source_span) {
      // The offsets come from the blanked text but fit this one, because blanking keeps the
      // length.
      numbers::highlight_source(issue, std::u16string_view(sources[part]).substr(source_span->first, source_span->second - source_span->first),
                                source_span->first);
    }
    if (target_span) {
      numbers::highlight_target(issue, std::u16string_view(targets[part]).substr(target_span->first, target_span->second - target_span->first),
                                target_span->first);
    }
    issues.push_back(std::move(issue));
  }
}

}  // namespace

void check_biological_sequences(RunContext& run, std::vector<QAIssue>& issues) {
  // Paragraphs: consecutive segments of one file with the same paragraph id; a segment
  // without one stands alone.
  std::vector<std::vector<const document::Segment*>> paragraphs;
  for (const auto* segment : run.checked) {
    if (!paragraphs.empty()) {
      const auto* last = paragraphs.back().back();
      // Only the segment directly before is looked at, so a paragraph id that returns after
      // another one starts a new paragraph, as does the same id in another file.
      const bool same = !segment->paragraph_id.empty() && segment->paragraph_id == last->paragraph_id &&
                        segment->file_name == last->file_name;
      if (same) {
        paragraphs.back().push_back(segment);
        continue;
      }
    }
    paragraphs.push_back({segment});
  }
  // The paragraphs are compared on the run's threads; their findings join in document order.
  std::vector<std::vector<QAIssue>> found(paragraphs.size());
  // Each call writes only to its own slot of `found`, which was sized beforehand, so the calls
  // need no lock.
  for_each_position(run, paragraphs.size(),
                    [&](std::size_t k) { compare_paragraph(run, paragraphs[k], found[k]); });
  for (auto& paragraph_issues : found) {
    for (auto& issue : paragraph_issues) issues.push_back(std::move(issue));
  }
}

}  // namespace sorvantide::local_qa::chemistry
