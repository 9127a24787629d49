/*
 * Finds runs of Han characters left in a target whose language is written in Latin script and adds
 * one minor finding for each run. The language test comes first, then a quick search for any Han
 * character, so other segments leave before the costly steps. A copy of the target is then blanked
 * wherever Han is acceptable, first by pattern and then by glossary term, and the scan runs on
 * that copy. Blanking keeps the length, so an offset in the copy is also the offset in the written
 * target.
 */
#include "local_qa/chinese/han_residue.hpp"

#include <algorithm>

#include "local_qa/glossary/glossary.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::chinese {
namespace {

std::string lower_trimmed(std::string_view text) {
  std::string out = to_utf8(trim(to_utf16(text)));
  // The cast matters because UTF-8 bytes above 127 may be negative as char, and std::tolower is
  // undefined for those.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Places where Han characters are not prose: mark-up, code, maths, braces, addresses,
// file paths.
void mask_non_prose(std::u16string& text) {
  // A code fence without its closing marks is masked to the end of the text.
  static const Regex non_prose(
      u"<[^<>]*>|```[\\s\\S]*?(?:```|$)|`[^`]*`|\\$[^$]*\\$|\\\\\\([\\s\\S]*?\\\\\\)|\\\\\\[[\\s\\S]*?\\\\\\]|\\{[^{}]*\\}"
      u"|(?:https?|ftp)://[^\\s<>\"]+|www\\.[^\\s<>\"]+|[A-Za-z]:\\\\[^\\s<>\"]*|(?<![\\w.])/(?:[\\w.\\-]+/)+[\\w.\\-]*"
      u"|[\\w.+\\-]+@[\\w\\-]+(?:\\.[\\w\\-]+)+",
      Regex::icase);
  // One space per code unit keeps later offsets valid, and a blanked span splits the Han around
  // it: "中{x}文" gives two runs.
  for (const auto& m : non_prose.find_all(text)) std::fill(text.begin() + m.begin, text.begin() + m.end, u' ');
}

}  // namespace

bool is_latin_script_language(std::string_view language) {
  const std::string lang = lower_trimmed(language);
  // "en-US" and "pt_BR" reduce to "en" and "pt"; without a separator find_first_of gives npos and
  // the whole string stays.
  const std::string code = lang.substr(0, lang.find_first_of("-_"));
  static const std::vector<std::string_view> codes = {"en", "de", "fr", "es", "it", "pt", "nl", "sv", "da", "no", "nb",
                                                      "nn", "fi", "pl", "cs", "sk", "sl", "hr", "hu", "ro", "tr", "et",
                                                      "lt", "lv", "ca", "eu", "gl", "af", "is", "ga", "cy", "sq", "bs",
                                                      "la"};
  static const std::vector<std::string_view> names = {
      "english", "german", "deutsch", "french", "français", "spanish", "español", "italian", "italiano", "portuguese",
      "dutch", "swedish", "danish", "norwegian", "finnish", "polish", "czech", "hungarian", "romanian", "turkish",
      "英文", "英", "英语", "德文", "德", "德语", "法文", "法", "法语", "西班牙语", "意大利语", "葡萄牙语"};
  return std::find(codes.begin(), codes.end(), code) != codes.end() ||
         std::find(names.begin(), names.end(), lang) != names.end();
}

void check_han_residue(SegmentCheck& check) {
  if (!is_latin_script_language(check.run.target_lang)) return;
  const std::u16string& written = check.view.target.written;
  const auto has_han = [&] {
    for (std::size_t i = 0; i < written.size(); i += numbers::code_point_width(written, i)) {
      if (numbers::is_han(numbers::code_point_at(written, i))) return true;
    }
    return false;
  };
  if (!has_han()) return;
  std::u16string masked = written;
  mask_non_prose(masked);
  // Glossary targets may legitimately hold Han characters.
  if (const auto* glossary = check.run.maps.glossary.get()) {
    // Terms are looked up in the written text, not the masked copy, so blanks made above cannot
    // hide one.
    const std::u16string folded = glossary::fold_for_prefilter(written);
    for (const std::uint32_t g : glossary->target_candidates(written)) {
      for (const auto& occurrence : glossary->occurrences(written, folded, glossary->groups()[g].target_matchers)) {
        std::fill(masked.begin() + occurrence.index, masked.begin() + occurrence.end, u' ');
      }
    }
  }
  const Texts& texts = check.texts();
  for (std::size_t i = 0; i < masked.size();) {
    if (!numbers::is_han(numbers::code_point_at(masked, i))) {
      i += numbers::code_point_width(masked, i);
      continue;
    }
    // In "Press 确定 now" the run starts at 6 and ends at 8, giving one finding for "确定"; the scan
    // resumes at 8.
    std::size_t end = i;
    while (end < masked.size() && numbers::is_han(numbers::code_point_at(masked, end))) {
      end += numbers::code_point_width(masked, end);
    }
    const std::u16string_view run = std::u16string_view(written).substr(i, end - i);
    auto& issue = check.add(RuleKey::han_residue, Severity::minor,
                            texts.format(TextKey::hanResidueTexts_message, {to_utf8(run)}));
    issue.suggestion = std::string(texts.text(TextKey::hanResidueTexts_suggestion));
    numbers::highlight_target(issue, run, i);
    i = end;
  }
}

}  // namespace sorvantide::local_qa::chinese
