#pragma once
// The character encoding of a csv glossary. A byte-order mark names it; bytes that are
// valid UTF-8 are UTF-8. Anything else is judged by evidence: ICU's detector over the
// whole file proposes encodings, each proposal is decoded in full, and a decoding counts
// only when its characters are ones the glossary's languages are written with (their
// letters and punctuation as ICU's locale data lists them). When no single decoding is
// clearly right the file is refused rather than read as gibberish.
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::glossary {

inline constexpr char kUnknownCsvEncoding[] =
    "The character encoding of this csv file cannot be told for certain. Save it as \"CSV UTF-8\" and import it "
    "again.";

// The languages a csv file names in its first line (a cell that is a language word such
// as "German" or a code such as "de-DE"), as language codes. Only ASCII cells are read.
std::vector<std::string> languages_named_in_first_line(std::string_view bytes);

// The file's text as UTF-8 (without a byte-order mark). `languages` are the codes of the
// languages the glossary is for ("de", "zh-CN", ...); the languages the first line names
// are added to them. Throws SpreadsheetError with kUnknownCsvEncoding when the encoding
// cannot be told.
std::string decode_csv_text(std::string_view bytes, const std::vector<std::string>& languages);

}  // namespace sorvantide::glossary
