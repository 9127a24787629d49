/*
 * Finds percent expressions that name their basis (mass, volume or mole) in a source text and its
 * translation, and explains why one is missing. A fixed table lists, per family, the spellings
 * looked for in the source and those accepted in German, English and Chinese. Each spelling
 * becomes a guarded regex, and overlapping hits are reduced to the leftmost, longest ones.
 * find_percent_basis makes the matches that the other two public functions take as input: the
 * classifier reads only the family id, the span collector only the source occurrences. All three
 * derive the target language from the target text first and the language tag second.
 */
#include "local_qa/glossary/percent_basis.hpp"

#include <algorithm>
#include <optional>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::glossary {
namespace {

// The text must have static storage, since the table keeps only a view of it. By default the
// spelling is matched in its exact case, which is why "Mol-%" and "mol-%" are separate entries.
struct FormSpec {
  std::u16string_view text;
  bool any_case = false;
};

// The source list mixes languages because the source language is never passed in. The other three
// lists are chosen by target language.
struct FamilySpec {
  std::string_view id;
  std::vector<FormSpec> source;
  std::vector<FormSpec> de, en, zh;
};

// Built on the first call and then shared by reference. The order of the families here is also the
// order of the matches that find_percent_basis returns.
const std::vector<FamilySpec>& family_specs() {
  static const std::vector<FamilySpec> specs = {
      {"mass-percent",
       {{u"Gew.-%"}, {u"Gewichts-%"}, {u"Massen-%"}, {u"Gewichtsprozent", true}, {u"Massenprozent", true},
        {u"wt.%"}, {u"wt %"}, {u"weight percent", true}, {u"weight percentage", true},
        {u"percent by weight", true}, {u"mass percent", true}, {u"mass percentage", true},
        {u"percent by mass", true}, {u"重量百分比"}, {u"重量百分数"}, {u"质量百分比"}, {u"质量百分数"}, {u"重量%"}},
       {{u"Gew.-%"}, {u"Gewichts-%"}, {u"Massen-%"}, {u"Gewichtsprozent", true}, {u"Massenprozent", true}},
       {{u"wt.%"}, {u"wt %"}, {u"weight percent", true}, {u"weight percentage", true}, {u"percent by weight", true},
        {u"mass percent", true}, {u"mass percentage", true}, {u"percent by mass", true}},
       {{u"wt.%"}, {u"wt %"}, {u"重量百分比"}, {u"重量百分数"}, {u"质量百分比"}, {u"质量百分数"}, {u"重量%"}}},
      {"volume-percent",
       {{u"Vol.-%"}, {u"Vol-%"}, {u"Vol.%"}, {u"vol.-%"}, {u"vol-%"}, {u"Volumenprozent", true}, {u"vol %"},
        {u"% vol"}, {u"volume percent", true}, {u"volume percentage", true}, {u"percent by volume", true},
        {u"体积百分比"}, {u"体积百分数"}},
       {{u"Vol.-%"}, {u"Vol-%"}, {u"Vol.%"}, {u"vol.-%"}, {u"vol-%"}, {u"Volumenprozent", true}},
       {{u"vol.%"}, {u"vol %"}, {u"% vol"}, {u"volume percent", true}, {u"volume percentage", true},
        {u"percent by volume", true}},
       {{u"vol.%"}, {u"vol %"}, {u"% vol"}, {u"体积百分比"}, {u"体积百分数"}}},
      {"mole-percent",
       {{u"Mol-%"}, {u"mol-%"}, {u"mol.%"}, {u"mol%"}, {u"% mol"}, {u"Molenprozent", true}, {u"mole percent", true},
        {u"mole percentage", true}, {u"摩尔百分比"}, {u"摩尔百分数"}, {u"物质的量百分比"}},
       {{u"Mol-%"}, {u"mol-%"}, {u"mol.%"}, {u"mol%"}, {u"Molenprozent", true}},
       {{u"mol.%"}, {u"mol-%"}, {u"mol%"}, {u"% mol"}, {u"mole percent", true}, {u"mole percentage", true}},
       {{u"mol%"}, {u"摩尔百分比"}, {u"摩尔百分数"}, {u"物质的量百分比"}}},
  };
  return specs;
}

// Steps by code point, so an ideograph stored as a surrogate pair is read whole.
bool has_han(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); i += numbers::code_point_width(text, i)) {
    if (numbers::is_han(numbers::code_point_at(text, i))) return true;
  }
  return false;
}

// The compiled pattern of one form (cached by the regex layer).
Regex form_pattern(const PercentForm& form) {
  std::u16string pattern;
  for (const char16_t c : form.text) {
    // A space in a form stands for one or more blanks, tabs or no-break spaces: "wt %" also
    // matches with two blanks, but not "wt%".
    if (c == u' ') pattern += u"[ \\t\\x{A0}\\x{202F}]+";
    else pattern += numbers::escape_regex(std::u16string_view(&c, 1));
  }
  // The guards keep "mass percent" from matching inside "mass percentage". Forms with Han
  // characters go without them, because Chinese text runs on without spaces and a digit may follow
  // directly.
  if (!has_han(form.text)) pattern = u"(?<![\\p{Latin}0-9])" + pattern + u"(?![\\p{Latin}0-9])";
  // Forms in Chinese characters are matched as written.
  const bool case_sensitive = form.case_sensitive || has_han(form.text);
  return Regex(pattern, case_sensitive ? Regex::none : Regex::icase);
}

// Appends to `out` without clearing it, so the hits of several forms can be gathered in one list.
void find_form(std::u16string_view text, const PercentForm& form, std::vector<PercentOccurrence>& out) {
  for (const auto& m : form_pattern(form).find_all(text)) {
    if (m.end > m.begin) out.push_back({form, m.begin, m.end});
  }
}

// The leftmost occurrence wins, and the longest among those with the same start. In "wt % vol" the
// hit "wt %" covers 0 to 4, so "% vol", which starts at 3, is dropped. One that starts exactly
// where the last kept one ends stays.
void keep_non_overlapping(std::vector<PercentOccurrence>& occurrences) {
  std::stable_sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
    if (a.index != b.index) return a.index < b.index;
    return a.end - a.index > b.end - b.index;
  });
  std::vector<PercentOccurrence> kept;
  for (auto& occurrence : occurrences) {
    if (!kept.empty() && occurrence.index < kept.back().end) continue;
    kept.push_back(std::move(occurrence));
  }
  occurrences = std::move(kept);
}

std::vector<PercentOccurrence> find_forms(std::u16string_view text, const std::vector<PercentForm>& forms) {
  std::vector<PercentOccurrence> found;
  if (text.empty()) return found;
  for (const auto& form : forms) find_form(text, form, found);
  // Overlaps can be settled only after all forms have been searched, since the hits arrive form by
  // form and not by position.
  keep_non_overlapping(found);
  return found;
}

// Note the inversion: the table says any_case, the public form says case_sensitive.
PercentForm form_of(const FormSpec& spec) { return {std::u16string(spec.text), !spec.any_case}; }

std::vector<PercentForm> forms_of(const std::vector<FormSpec>& specs) {
  std::vector<PercentForm> forms;
  for (const auto& spec : specs) forms.push_back(form_of(spec));
  return forms;
}

// The default branch would also take `none`, so callers return on that value before they get here.
const std::vector<FormSpec>& target_specs(const FamilySpec& family, PercentLanguage language) {
  switch (language) {
    case PercentLanguage::de: return family.de;
    case PercentLanguage::en: return family.en;
    default: return family.zh;
  }
}

// A case-sensitive form made of letters (with "." and "-") and "%", or "%" and letters.
bool is_abbreviation_form(const PercentForm& form) {
  // "Gew.-%", "wt %" and "重量%" fit the first branch, "% mol" the second. "mass percent" fits
  // neither, as it has no sign.
  static const Regex pattern(u"^(?:\\p{L}[\\p{L}.\\-]*[ \\t]*%|%[ \\t]*\\p{L}[\\p{L}.\\-]*)$");
  return form.case_sensitive && pattern.search(form.text).has_value();
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains_form(std::u16string_view text, const PercentForm& form) {
  std::vector<PercentOccurrence> found;
  find_form(text, form, found);
  return !found.empty();
}

}  // namespace

PercentLanguage percent_language(std::string_view target_lang, std::u16string_view target) {
  for (const char16_t c : target) {
    // One such unit decides for Chinese, whatever the tag says. Kana lie outside this range, so a
    // text in kana alone is left to the tag.
    if (c >= 0x3400 && c <= 0x9FFF) return PercentLanguage::zh;
  }
  const std::string lang = lower_ascii(target_lang);
  // Codes are tested as prefixes and names anywhere in the tag, so "de-AT" and "Swiss German" both
  // give `de`.
  if (lang.starts_with("de") || lang.find("german") != std::string::npos || lang.find("deutsch") != std::string::npos) {
    return PercentLanguage::de;
  }
  if (lang.starts_with("en") || lang.find("english") != std::string::npos) return PercentLanguage::en;
  if (lang.starts_with("zh") || lang.find("chinese") != std::string::npos ||
      std::string_view(target_lang).find("中文") != std::string_view::npos) {
    return PercentLanguage::zh;
  }
  return PercentLanguage::none;
}

std::vector<PercentBasisMatch> find_percent_basis(std::u16string_view source, std::u16string_view target,
                                                  std::string_view target_lang) {
  std::vector<PercentBasisMatch> matches;
  const PercentLanguage language = percent_language(target_lang, target);
  if (language == PercentLanguage::none) return matches;
  // Every source form holds "%", a Han character or the word percent or Prozent: a source
  // without them is done at once.
  static const Regex worth_trying(u"%|percent|prozent|\\p{Han}", Regex::icase);
  if (!worth_trying.search(source)) return matches;
  for (const auto& family : family_specs()) {
    auto source_occurrences = find_forms(source, forms_of(family.source));
    if (source_occurrences.empty()) continue;
    PercentBasisMatch match;
    match.family = std::string(family.id);
    match.accepted_target_forms = forms_of(target_specs(family, language));
    // An abbreviation seen in the source is accepted in the target too: "Gew.-%" copied unchanged
    // into an English text counts as present, although the English list lacks it. A spelled-out
    // form gets no such allowance.
    for (const auto& occurrence : source_occurrences) {
      if (is_abbreviation_form(occurrence.form) &&
          std::find(match.accepted_target_forms.begin(), match.accepted_target_forms.end(), occurrence.form) ==
              match.accepted_target_forms.end()) {
        match.accepted_target_forms.push_back(occurrence.form);
      }
    }
    match.source_occurrences = std::move(source_occurrences);
    // Must follow the loop above, which may have extended the accepted forms. The result may be
    // empty; the match is returned all the same.
    match.target_occurrences = find_forms(target, match.accepted_target_forms);
    matches.push_back(std::move(match));
  }
  return matches;
}

MissingPercentForm classify_missing_percent_form(const PercentBasisMatch& match, std::u16string_view blanked_target,
                                                 std::string_view target_lang) {
  const PercentLanguage language = percent_language(target_lang, blanked_target);
  if (language == PercentLanguage::none) return MissingPercentForm::missing_percent_form;
  for (const auto& family : family_specs()) {
    // The family's own forms are no conflict, so only the other two are searched.
    if (family.id == match.family) continue;
    for (const auto& spec : target_specs(family, language)) {
      if (contains_form(blanked_target, form_of(spec))) return MissingPercentForm::basis_conflict;
    }
    // Abbreviations of another family count in whatever language they are written: "Vol.-%" in an
    // English target conflicts with a mass percent.
    for (const auto& spec : family.source) {
      const PercentForm form = form_of(spec);
      if (is_abbreviation_form(form) && contains_form(blanked_target, form)) return MissingPercentForm::basis_conflict;
    }
  }
  // Tried only after the conflicts, because "%" alone would also hit their forms. A bare "5 %"
  // ends here as an unlisted form.
  static const Regex percent_word(u"%|％|\\bpercent(?:age)?\\b|\\bprozent(?:e|en|s)?\\b|百分[比数率之]", Regex::icase);
  if (percent_word.search(blanked_target)) return MissingPercentForm::unlisted_percent_form;
  return MissingPercentForm::missing_percent_form;
}

PercentBasisSpans percent_basis_spans(const std::vector<PercentBasisMatch>& matches, std::u16string_view target,
                                      std::string_view target_lang) {
  PercentBasisSpans spans;
  for (const auto& match : matches) {
    for (const auto& occurrence : match.source_occurrences) spans.source.push_back({occurrence.index, occurrence.end});
  }
  const PercentLanguage language = percent_language(target_lang, target);
  // Without a known target language the source spans are still returned, with no target spans.
  if (spans.source.empty() || language == PercentLanguage::none) return spans;
  std::vector<PercentForm> forms;
  for (const auto& family : family_specs()) {
    // Takes the forms of every family, not just of those matched in the source.
    for (const auto& spec : target_specs(family, language)) forms.push_back(form_of(spec));
  }
  for (const auto& occurrence : find_forms(target, forms)) spans.target.push_back({occurrence.index, occurrence.end});
  // With no listed form in the target, plain "%" signs are taken from the left, at most one per
  // source span: two source spans and "5 %, 7 %, 9 %" give the first two signs.
  if (spans.target.empty()) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < spans.source.size(); ++k) {
      at = target.find(u'%', at);
      if (at == std::u16string_view::npos) break;
      spans.target.push_back({at, at + 1});
      ++at;
    }
  }
  return spans;
}

}  // namespace sorvantide::local_qa::glossary
