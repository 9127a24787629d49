// A csv glossary: the text's encoding from its byte-order mark, else UTF-8 when the bytes
// are valid UTF-8, else ICU's character-set detection (Excel on Chinese Windows saves
// GB18030). Fields follow RFC 4180 (quotes, doubled quotes, line breaks inside quotes);
// the separator is named by a first "sep=" line, else the most frequent of comma,
// semicolon, tab and "|" on the first line. Values are kept as written.
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/unistr.h>

#include <memory>
#include <optional>

#include "glossary/spreadsheet_reader.hpp"
#include "util/utf8.hpp"

namespace sorvantide::glossary {
namespace {

std::string convert_to_utf8(std::string_view bytes, const char* charset) {
  const icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), charset);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The bytes as GB18030 when every one of them decodes; nothing otherwise.
std::optional<std::string> strict_gb18030(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open("GB18030", &status), ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  icu::UnicodeString text;
  const int32_t capacity = static_cast<int32_t>(bytes.size()) + 1;
  UChar* buffer = text.getBuffer(capacity);
  const int32_t length = ucnv_toUChars(converter.get(), buffer, capacity, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  text.releaseBuffer(U_SUCCESS(status) ? length : 0);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string detect_and_convert(std::string_view bytes) {
  // Excel on Chinese Windows saves csv as GB18030 (GBK); other 8-bit text goes to ICU's
  // detector.
  if (auto text = strict_gb18030(bytes)) return *text;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), ucsdet_close);
  const char* charset = "windows-1252";
  if (U_SUCCESS(status)) {
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_SUCCESS(status) && match != nullptr) {
      if (const char* name = ucsdet_getName(match, &status); U_SUCCESS(status) && name != nullptr) charset = name;
    }
  }
  return convert_to_utf8(bytes, charset);
}

std::string decode_text(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return convert_to_utf8(bytes.substr(2), "UTF-16LE");
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return convert_to_utf8(bytes.substr(2), "UTF-16BE");
  if (util::replace_invalid_utf8(bytes) == bytes) return std::string(bytes);
  return detect_and_convert(bytes);
}

char choose_separator(std::string_view& text) {
  if (text.size() >= 5 && (text.substr(0, 4) == "sep=" || text.substr(0, 4) == "SEP=")) {
    const char separator = text[4];
    auto line_end = text.find('\n');
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);
    return separator;
  }
  std::size_t counts[4] = {0, 0, 0, 0};
  constexpr char candidates[4] = {',', ';', '\t', '|'};
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '\n' || c == '\r')) break;
    if (quoted) continue;
    for (int k = 0; k < 4; ++k) {
      if (c == candidates[k]) ++counts[k];
    }
  }
  int best = 0;
  for (int k = 1; k < 4; ++k) {
    if (counts[k] > counts[best]) best = k;
  }
  return candidates[best];
}

}  // namespace

Sheet read_csv_sheet(std::string_view bytes, const SpreadsheetLimits& limits) {
  const std::string decoded = decode_text(bytes);
  std::string_view text = decoded;
  const char separator = choose_separator(text);

  Sheet sheet;
  SheetRow row;
  std::string field;
  std::uint32_t column = 0;
  std::uint64_t cells = 0;
  bool quoted = false;
  bool field_was_quoted = false;

  const auto end_field = [&] {
    if (!field.empty()) add_cell(row, column, std::move(field), cells, limits);
    field.clear();
    field_was_quoted = false;
    ++column;
  };
  const auto end_row = [&] {
    end_field();
    if (!row.empty()) sheet.rows.push_back(std::move(row));
    row.clear();
    column = 0;
  };

  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    if (c == '"' && field.empty() && !field_was_quoted) {
      quoted = true;
      field_was_quoted = true;
    } else if (c == separator) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      end_row();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty() || !row.empty()) end_row();
  return sheet;
}

}  // namespace sorvantide::glossary
