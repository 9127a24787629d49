/*
 * Flags a target that merely repeats its source, and labels or words written twice in a row, by
 * adding issues to the SegmentCheck. Both checks read the folded texts in `check.view` and keep
 * nothing between calls except patterns compiled on first use. The first check trims and compares
 * the two texts, then lets is_untranslatable() excuse codes, sequences and identifiers. The second
 * makes two passes over the target: labels are weighed against the number of repeats in the
 * source, while doubled words are judged by the target language alone.
 */
#include "local_qa/words/word_rules.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

#include "local_qa/literal_prefilter.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::words {
namespace {

// True for an empty text, so callers test the length first.
bool all_in(std::u16string_view text, std::u16string_view allowed) {
  return std::all_of(text.begin(), text.end(), [&](char16_t c) { return allowed.find(c) != std::u16string_view::npos; });
}

// The text without its trailing SEQ ID NO label, white space, digits and bracket-like signs.
std::u16string sequence_core(std::u16string_view text) {
  // Anchored at the end, so only a closing label is cut: "ACGT (SEQ ID NO: 5)" leaves "ACGT ". A
  // label elsewhere keeps its letters in the core.
  static const Regex trailing_label(u"[(\\[]?\\s*SEQ\\s+ID\\s+NOs?\\s*[:：]?\\s*[0-9]+\\s*[)\\]]?\\s*$", Regex::icase);
  if (const auto m = trailing_label.search(text)) text = text.substr(0, m->begin);
  std::u16string core;
  for (const char16_t c : text) {
    if (is_trim_space(c) || (c >= u'0' && c <= u'9')) continue;
    // With digits and spaces also gone, "5'-ACG TAC-3'" becomes "ACGTAC". Case is kept, so a
    // lower-case letter later fails the alphabet tests.
    if (std::u16string_view(u"*+~'’-./()[]{}<>").find(c) != std::u16string_view::npos) continue;
    core.push_back(c);
  }
  return core;
}

// Whole-text forms that stay untranslated: references, labels, names of reagents.
bool is_reference_like(std::u16string_view text) {
  static const std::vector<Regex> forms = [] {
    std::vector<Regex> list;
    for (const char16_t* pattern : {
             u"^(?:WO|US|EP|CN|JP)\\s*[0-9][0-9/,.\\s]*(?:[A-Z][0-9]?)?$",
             u"^PCT/[A-Z]{2}[0-9]{4}/[0-9]+$",
             u"^CAS\\s*(?:No\\.?|RN)?\\s*:?\\s*[0-9]{2,7}-[0-9]{2}-[0-9]$",
             u"^SEQ\\s+ID\\s+NOs?\\s*[:：]?\\s*[0-9]+$",
             u"^(?:No|Ref|ID|PDB|GenBank)(?:\\s*:\\s*|\\s+)[A-Za-z0-9][A-Za-z0-9._\\-]*$",
             u"^[+\\-]?[0-9]+(?:[.,][0-9]+)?\\s*(?:[A-Za-zµμ°]+(?:/[A-Za-zµμ]+)*|%)$",
             u"^[A-Za-z]{0,4}Cas[0-9]+[A-Za-zΦ]?(?:\\s+(?:RNA|mRNA|ORF))*(?:\\s+(?:[0-9]+|V[0-9]+))?$",
             u"^(?:IVT\\s+mRNA|Het\\s+LOF)$",
             u"^(?:\\+[0-9]+\\s*(?:DNA|RNA|[ACGTU])|Poly[AUCG]\\s*RNA)(?:\\s*\\+[0-9]+\\s*xPS)?$",
             u"^[0-9]+(?:\\.[0-9]+)?\\s*[x×]\\s*10\\s*[-−⁻][0-9⁰-⁹]+\\s*(?:[µμmnpk]?g)\\s*/\\s*(?:mL|ml|L)$",
             u"^(?:VRQR|VRER|DOTMA|DOTAP|DOSPA|DOGS|LHON|DOPA|MDRIE|DMRI|DOSPER|EDMPC|DMTAP|DMKE|DSEPC|DOTIM|DOPE|DOPC|"
             u"DSPC|DPPC|POPC|DTBP|PEIC|PAMAM|TETA|PAGA|PLGA)$",
             u"^[A-Z][A-Za-z]{1,20};$",
         }) {
      list.emplace_back(pattern);
    }
    return list;
  }();
  // Each pattern is anchored at both ends, so a reference inside a longer sentence does not count.
  return std::any_of(forms.begin(), forms.end(), [&](const Regex& form) { return form.search(text).has_value(); });
}

// Works on single UTF-16 units, so halves of a surrogate pair are not letters.
bool is_letter(char16_t c) { return c < 0x80 ? numbers::is_ascii_letter(c) : u_isalpha(c) != 0; }
bool is_letter_or_digit(char16_t c) { return c < 0x80 ? numbers::is_ascii_alnum(c) : u_isalnum(c) != 0; }

// Language family of a target language for the repetition exemptions ("" when unknown).
std::string language_family(std::string_view language) {
  std::string lang;
  // The cast matters: std::tolower is undefined for negative char values.
  for (const char c : language) lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const auto& [code, name] : {std::pair{"en", "english"}, {"de", "german"}, {"fr", "french"}, {"es", "spanish"},
                                   {"pt", "portuguese"}}) {
    // A code has to start the text, a name may stand anywhere: "en-GB" gives "en", "Brazilian
    // Portuguese" gives "pt".
    if (lang.starts_with(code) || lang.find(name) != std::string::npos) return code;
  }
  // Names that begin with "deutsch" already matched the "de" prefix; this finds the word further
  // in.
  if (lang.find("deutsch") != std::string::npos) return "de";
  return "";
}

// `repeatedWordExemptions`: whether a doubled `word` (lower case) is legitimate here.
bool repetition_exempt(std::u16string_view word, const std::string& family, bool after_comma) {
  // The comparisons are exact, so `word` must already be in lower case.
  if (family.empty()) return word == u"that";
  if (family == "en") return word == u"that" || word == u"had";
  if (family == "fr") return word == u"que" || word == u"qui" || word == u"la" || word == u"le";
  if (family == "es" || family == "pt") return word == u"que";
  if (family == "de") {
    const bool article = word == u"die" || word == u"der" || word == u"das" || word == u"den" || word == u"dem" ||
                         word == u"des";
    // After a comma the first word can be a relative pronoun and the second an article, as in "die
    // Frau, die die Tür öffnet".
    return article && after_comma;
  }
  return false;
}

std::u16string lower(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = lower_unit(c);
  return out;
}

}  // namespace

// Until the white-space test, each step can only answer yes or pass the text on, so new whole-text
// forms belong before it.
bool is_untranslatable(std::u16string_view input) {
  const std::u16string_view text = trim(input);
  static const Regex placeholder(u"^(?:N/A|NA|TBD|TBA|OK|NO|NULL|NONE)$", Regex::icase);
  if (placeholder.search(text)) return true;
  // Also true for an empty text, because all_of accepts an empty range.
  if (text.size() <= 3 && std::all_of(text.begin(), text.end(), [](char16_t c) {
        return u_isalnum(c) || std::u16string_view(u".,+/_~'-").find(c) != std::u16string_view::npos;
      })) {
    return true;
  }
  const std::u16string core = sequence_core(text);
  // Three letters are enough for the nucleotide alphabet, which has no E, I, L or O and so spells
  // few ordinary words.
  if (core.size() >= 3 && all_in(core, u"ACGUTRYWSKMDVHBN")) return true;
  // The amino-acid letters spell many ordinary words, hence the higher minimum: "TREATMENT" fits
  // the alphabet but has only 9 letters, so it passes on and ends as translatable.
  if (core.size() >= 15 && all_in(core, u"ACDEFGHIKLMNPQRSTVWY")) return true;
  if (is_reference_like(text)) return true;
  // The tests below judge a single word; a phrase that matched nothing above needs translation.
  if (std::any_of(text.begin(), text.end(), is_trim_space)) return false;
  std::u16string_view word = text;
  while (!word.empty() && std::u16string_view(u".;:!?").find(word.back()) != std::u16string_view::npos) word.remove_suffix(1);
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char16_t c = word[i];
    if (c >= u'0' && c <= u'9') return true;
    // The sign must join two letters or digits, as in "and/or"; a hyphen at either end does not
    // count. The index tests also keep both neighbour reads in range.
    if (i > 0 && i + 1 < word.size() && std::u16string_view(u"-_.:/+*~'’").find(c) != std::u16string_view::npos &&
        is_letter_or_digit(word[i - 1]) && is_letter_or_digit(word[i + 1])) {
      return true;
    }
    // A capital right after a lower-case letter marks an identifier: "mRNA" matches at its R,
    // "Table" never does.
    if (i > 0 && u_isupper(c) && u_islower(word[i - 1])) return true;
  }
  return false;
}

void check_possibly_untranslated(SegmentCheck& check) {
  const std::u16string_view source = trim(check.view.source.folded);
  const std::u16string_view target = trim(check.view.target.folded);
  // Since the texts must be equal, testing the source for emptiness covers the target too.
  if (source.empty() || source != target) return;
  // Texts without a letter, such as "12.5", are expected to be the same in both languages.
  if (!std::any_of(source.begin(), source.end(), is_letter) || is_untranslatable(source)) return;
  auto& issue = check.add(RuleKey::possibly_untranslated, Severity::critical,
                          std::string(check.texts().pair_message(TextKey::untranslated)));
  issue.whitelist_expression = to_utf8(source);
}

void check_repeated_words(SegmentCheck& check) {
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  const Texts& texts = check.texts();

  // SEQ ID NO labels that directly repeat the label before them.
  static const Regex label(u"(?<![A-Za-z0-9])SEQ\\s+ID\\s+NOs?(?:[:：])?(?![A-Za-z0-9])", Regex::icase);
  static const CaselessWords label_word{u"seq"};
  const auto repeats = [&](std::u16string_view text) {
    std::vector<RegexMatch> found;
    // The label cannot match without "seq", so other texts skip the regex.
    if (!label_word.found_in(text)) return found;
    const auto all = label.find_all(text);
    // Each label is compared with the one before it, so three in a row give two repeats. In "SEQ
    // ID NO: 1, SEQ ID NO: 2" the number and comma between them prevent a repeat.
    for (std::size_t k = 1; k < all.size(); ++k) {
      const std::u16string_view between = text.substr(all[k - 1].end, all[k].begin - all[k - 1].end);
      if (std::all_of(between.begin(), between.end(), is_trim_space)) found.push_back(all[k]);
    }
    return found;
  };
  const auto target_repeats = repeats(target);
  const std::size_t source_repeats = target_repeats.empty() ? 0 : repeats(source).size();
  // Repeats already in the source are excused by count, not by position: with one in the source
  // and three in the target, the last two are reported.
  for (std::size_t k = source_repeats; k < target_repeats.size(); ++k) {
    const auto& m = target_repeats[k];
    const std::u16string_view text = std::u16string_view(target).substr(m.begin, m.end - m.begin);
    auto& issue = check.add(RuleKey::repeated_word, Severity::major, texts.format(TextKey::repeatedWordMessage, {to_utf8(text)}));
    issue.suggestion = std::string(texts.text(TextKey::repeatedWordSuggestion));
    numbers::highlight_target(issue, text, m.begin);
  }

  // Latin words written twice in a row.
  static const Regex doubled(u"\\b([a-zA-Z\\x{C0}-\\x{24F}]{2,})\\s+\\1\\b", Regex::icase);
  const std::string family = language_family(check.run.target_lang);
  std::set<std::u16string> reported;
  // The back-reference ignores case, so "The the" matches. Group 1 is the first copy, used for the
  // message; the whole match covers both copies, used for the highlight.
  for (const auto& m : doubled.find_all(target)) {
    const std::u16string_view word = std::u16string_view(target).substr(m.groups[0]->first, m.groups[0]->second - m.groups[0]->first);
    const std::u16string key = lower(word);
    // Steps back over spaces and tabs so that the comma in ", die die" is found.
    std::size_t before = m.begin;
    while (before > 0 && (target[before - 1] == u' ' || target[before - 1] == u'\t')) --before;
    const bool after_comma = before > 0 && target[before - 1] == u',';
    // The exemption is tested first, so an exempt pair is not entered in `reported` and a later
    // pair of the same word without the comma is still flagged. Otherwise each word is reported
    // once per target, whatever its case.
    if (repetition_exempt(key, family, after_comma) || !reported.insert(key).second) continue;
    auto& issue = check.add(RuleKey::repeated_word, Severity::major, texts.format(TextKey::repeatedWordMessage, {to_utf8(word)}));
    issue.suggestion = std::string(texts.text(TextKey::repeatedWordSuggestion));
    numbers::highlight_target(issue, std::u16string_view(target).substr(m.begin, m.end - m.begin), m.begin);
  }
}

}  // namespace sorvantide::local_qa::words
