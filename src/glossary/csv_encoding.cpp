#include "glossary/csv_encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uchar.h>
#include <unicode/ulocdata.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "glossary/glossary_text.hpp"
#include "glossary/sheet.hpp"
#include "util/utf8.hpp"

namespace sorvantide::glossary {
namespace {

// A decoding is plausible when at least this share of its non-ASCII characters are
// letters or punctuation of the glossary's languages.
constexpr double kPlausibleShare = 0.8;
// Between two plausible decodings that give different texts, one is clearly ahead when
// ICU's confidence puts it this many points (of 100) ahead, or when the other has at
// least kUnfitFactor times as many characters outside the languages, plus kUnfitMargin.
constexpr std::int32_t kConfidenceLead = 20;
constexpr std::uint64_t kUnfitFactor = 4;
constexpr std::uint64_t kUnfitMargin = 3;

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kLanguageNames = {{
    {"english", "en"}, {"german", "de"}, {"chinese", "zh"}, {"japanese", "ja"},
    {"korean", "ko"}, {"french", "fr"}, {"spanish", "es"}}};

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "zh-CN" → "zh", "pt_BR" → "pt"; empty when the code does not start with a language.
std::string primary_language(std::string_view code) {
  code = code.substr(0, std::min(code.find_first_of("-_ "), code.size()));
  if (code.size() < 2 || code.size() > 3 || !std::all_of(code.begin(), code.end(), ascii_letter)) return {};
  return lower_text(code);
}

// Adds the letters and punctuation ICU's locale data lists for `locale`. False when ICU
// has no data of its own for it (it would answer another locale's).
bool add_exemplars(icu::UnicodeSet& set, const char* locale, bool& latin) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<ULocaleData, decltype(&ulocdata_close)> data(ulocdata_open(locale, &status), ulocdata_close);
  if (U_FAILURE(status)) return false;
  bool own = true;
  // The standard set only: the auxiliary set adds letters of foreign words (Hanja to
  // Korean, for one), which would let a wrong reading pass.
  for (const auto type : {ULOCDATA_ES_STANDARD, ULOCDATA_ES_PUNCTUATION}) {
    status = U_ZERO_ERROR;
    USet* found = ulocdata_getExemplarSet(data.get(), nullptr, 0, type, &status);
    if (type == ULOCDATA_ES_STANDARD && (status == U_USING_FALLBACK_WARNING || status == U_USING_DEFAULT_WARNING)) {
      own = false;
    }
    if (found == nullptr || U_FAILURE(status)) continue;
    if (own) {
      const icu::UnicodeSet* exemplars = icu::UnicodeSet::fromUSet(found);
      if (type == ULOCDATA_ES_STANDARD && exemplars->contains(u'a')) latin = true;
      set.addAll(*exemplars);
    }
    uset_close(found);
  }
  return own;
}

// The characters a decoded text of the glossary's languages may hold outside ASCII:
// `own`, the languages' letters and punctuation with typographic spaces, dashes, quotes,
// the euro sign, the ellipsis and the bullet; and, when a language is written in Latin
// letters, `neighbours`, the other letters of Western European languages (German names
// in an English list), which count only inside a word that also has ASCII letters or
// alone: a run such as "ðàçìåð" is Cyrillic or Chinese read in the wrong encoding.
struct Fitting {
  icu::UnicodeSet own;
  icu::UnicodeSet neighbours;
};

Fitting fitting_characters(const std::vector<std::string>& languages) {
  Fitting fitting;
  bool latin = false;
  for (const auto& code : languages) {
    const std::string language = primary_language(code);
    if (language.empty()) continue;
    add_exemplars(fitting.own, language.c_str(), latin);
    // Chinese glossaries are written in either script.
    if (language == "zh") add_exemplars(fitting.own, "zh_Hant", latin);
  }
  UErrorCode status = U_ZERO_ERROR;
  fitting.own.addAll(icu::UnicodeSet(u"[[:Zs:][:Pd:][:Pi:][:Pf:]\\u20AC\\u2026\\u2022]", status));
  fitting.own.closeOver(USET_CASE_INSENSITIVE);
  if (latin) {
    status = U_ZERO_ERROR;
    fitting.neighbours.applyPattern(
        u"[\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u00FF\\u0152\\u0153\\u0160\\u0161\\u0178\\u017D\\u017E]", status);
    fitting.neighbours.removeAll(fitting.own);
  }
  fitting.own.freeze();
  fitting.neighbours.freeze();
  return fitting;
}

using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// Decodes `bytes` in `charset` a piece at a time, handing each code point to `take`.
// Strict: any byte sequence the charset does not map ends it with false. Lenient:
// such sequences become U+FFFD.
template <typename Take>
bool decode(std::string_view bytes, const char* charset, bool strict, Take take) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(charset, &status), ucnv_close);
  if (U_FAILURE(status)) return false;
  if (strict) {
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return false;
  }
  std::array<UChar, 16 * 1024> buffer{};
  const char* source = bytes.data();
  const char* const source_end = source + bytes.size();
  UChar lead = 0;  // a lead surrogate whose trail is in the next piece
  do {
    status = U_ZERO_ERROR;
    UChar* target = buffer.data();
    ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, source_end, nullptr, true,
                   &status);
    for (const UChar* unit = buffer.data(); unit < target; ++unit) {
      if (lead != 0) {
        const UChar first = lead;
        lead = 0;
        if (U16_IS_TRAIL(*unit)) {
          take(static_cast<UChar32>(U16_GET_SUPPLEMENTARY(first, *unit)));
          continue;
        }
        take(static_cast<UChar32>(first));
      }
      if (U16_IS_LEAD(*unit)) {
        lead = *unit;
      } else {
        take(static_cast<UChar32>(*unit));
      }
    }
  } while (status == U_BUFFER_OVERFLOW_ERROR);
  if (lead != 0) take(static_cast<UChar32>(lead));
  return U_SUCCESS(status);
}

struct Reading {
  std::string charset;
  std::int32_t confidence = 0;
  std::uint64_t hash = 14695981039346656037ull;  // of the decoded text, to tell equal readings apart
  std::uint64_t length = 0;
  std::uint64_t unfit = 0;  // non-ASCII characters that belong to none of the languages
};

bool clearly_ahead(const Reading& a, const Reading& b) {
  return a.confidence >= b.confidence + kConfidenceLead || b.unfit >= kUnfitFactor * a.unfit + kUnfitMargin;
}

// The reading of `bytes` in `charset` when it decodes strictly and fits the languages.
std::optional<Reading> plausible_reading(std::string_view bytes, const char* charset, std::int32_t confidence,
                                         const Fitting& fitting) {
  Reading reading{charset, confidence};
  std::uint64_t outside_ascii = 0;
  std::uint64_t fits = 0;
  // The word being read: its letters, whether one is ASCII, its neighbours' letters,
  // whether its last letter was lower case (a capital after it, as in "аЙбЙЗ", is a
  // wrong reading's mark and fits nothing).
  std::uint64_t word_letters = 0;
  std::uint64_t word_neighbours = 0;
  bool word_has_ascii = false;
  bool after_lower = false;
  const auto end_word = [&] {
    if (word_has_ascii || word_letters == 1) fits += word_neighbours;
    word_letters = word_neighbours = 0;
    word_has_ascii = after_lower = false;
  };
  const bool decoded = decode(bytes, charset, true, [&](UChar32 c) {
    reading.hash = (reading.hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    ++reading.length;
    if (c < 0x80) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        ++word_letters;
        word_has_ascii = true;
        after_lower = c >= 'a';
      } else {
        end_word();
      }
      return;
    }
    ++outside_ascii;
    if (!u_isalpha(c)) {
      if (fitting.own.contains(c)) ++fits;
      end_word();
      return;
    }
    const bool misplaced_capital = after_lower && u_isupper(c);
    after_lower = u_islower(c);
    ++word_letters;
    if (misplaced_capital) return;
    if (fitting.neighbours.contains(c)) {
      ++word_neighbours;
    } else if (fitting.own.contains(c)) {
      ++fits;
    }
  });
  end_word();
  if (!decoded) return std::nullopt;
  if (outside_ascii > 0 && static_cast<double>(fits) < kPlausibleShare * static_cast<double>(outside_ascii)) {
    return std::nullopt;
  }
  reading.unfit = outside_ascii - fits;
  return reading;
}

std::string to_utf8(std::string_view bytes, const char* charset) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  decode(bytes, charset, false, [&](UChar32 c) {
    if (U_IS_SURROGATE(c)) c = 0xFFFD;
    char units[4];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(units, length, c);
    out.append(units, static_cast<std::size_t>(length));
  });
  return out;
}

// The one encoding the evidence supports, or nothing.
std::optional<std::string> detect_encoding(std::string_view bytes, const std::vector<std::string>& languages) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
  if (U_FAILURE(status)) return std::nullopt;
  ucsdet_setText(detector.get(), bytes.data(), static_cast<std::int32_t>(bytes.size()), &status);
  std::int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status) || matches == nullptr) return std::nullopt;

  const Fitting fitting = fitting_characters(languages);
  std::vector<Reading> readings;  // plausible ones, one per distinct text, best confidence first
  for (std::int32_t i = 0; i < count; ++i) {
    status = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &status);
    const std::int32_t confidence = ucsdet_getConfidence(matches[i], &status);
    if (U_FAILURE(status) || name == nullptr || std::string_view(name) == "UTF-8") continue;
    auto reading = plausible_reading(bytes, name, confidence, fitting);
    if (!reading) continue;
    const bool same_text = std::any_of(readings.begin(), readings.end(), [&](const Reading& other) {
      return other.hash == reading->hash && other.length == reading->length;
    });
    if (!same_text) readings.push_back(std::move(*reading));
  }
  // ICU answers its matches by falling confidence, so the first reading of each text is
  // its best. The answer is the one reading that is clearly ahead of every other; when
  // none is, or the evidence points two ways, there is no answer.
  std::optional<std::string> chosen;
  for (const auto& candidate : readings) {
    const bool ahead = std::all_of(readings.begin(), readings.end(), [&](const Reading& other) {
      return &other == &candidate || clearly_ahead(candidate, other);
    });
    if (!ahead) continue;
    if (chosen) return std::nullopt;
    chosen = candidate.charset;
  }
  return chosen;
}

}  // namespace

std::vector<std::string> languages_named_in_first_line(std::string_view bytes) {
  std::string_view line = bytes.substr(0, std::min(bytes.find_first_of("\r\n"), bytes.size()));
  if (line.size() >= 4 && lower_text(line.substr(0, 4)) == "sep=") {
    // The separator line comes first; the header is the next line.
    const auto next = bytes.find('\n');
    if (next == std::string_view::npos) return {};
    bytes.remove_prefix(next + 1);
    line = bytes.substr(0, std::min(bytes.find_first_of("\r\n"), bytes.size()));
  }
  std::vector<std::string> languages;
  std::size_t start = 0;
  while (start <= line.size()) {
    const auto end = std::min(line.find_first_of(",;\t|", start), line.size());
    std::string_view cell = line.substr(start, end - start);
    if (!cell.empty() && cell.front() == '"' && cell.back() == '"' && cell.size() >= 2) {
      cell = cell.substr(1, cell.size() - 2);
    }
    if (std::all_of(cell.begin(), cell.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      const std::string normalized = normalize_header_cell(cell);
      std::string language = primary_language(normalized);
      for (const auto& [name, code] : kLanguageNames) {
        if (normalized == name) language = code;
      }
      // A header cell such as "Src" is no language: only codes ICU has data of its own for count.
      icu::UnicodeSet ignored;
      bool latin = false;
      if (!language.empty() && add_exemplars(ignored, language.c_str(), latin)) languages.push_back(std::move(language));
    }
    start = end + 1;
  }
  return languages;
}

std::string decode_csv_text(std::string_view bytes, const std::vector<std::string>& languages) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return to_utf8(bytes.substr(2), "UTF-16LE");
  if (bytes.substr(0, 2) == "\xFE\xFF") return to_utf8(bytes.substr(2), "UTF-16BE");
  if (util::utf16_length(bytes)) return std::string(bytes);

  std::vector<std::string> hints = languages;
  for (auto& named : languages_named_in_first_line(bytes)) hints.push_back(std::move(named));
  const auto charset = detect_encoding(bytes, hints);
  if (!charset) throw SpreadsheetError(kUnknownCsvEncoding);
  return to_utf8(bytes, charset->c_str());
}

}  // namespace sorvantide::glossary
