#pragma once
// Small text helpers the reader needs: reference decoding and escaping as the
// translation files use them, "_xHHHH_" attribute escapes, trimming with the same
// notion of white space as the pages (so both sides agree on segment texts), and
// ASCII case-insensitive search.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvantide::document::text {

// Appends the UTF-8 form of `code_point` (invalid code points become U+FFFD).
void append_utf8(std::string& out, char32_t code_point);

// Decodes the five named references and numeric references (decimal, or hexadecimal
// after a lower-case x) that name a legal XML character; any other reference stays as
// written.
void append_decoded_references(std::string& out, std::string_view in);
std::string decode_references(std::string_view in);

// Decodes the five named references and "&#39;" only, "&amp;" last (so "&amp;lt;" gives
// "&lt;"): the decoding of tag-definition and comment texts.
std::string decode_basic_entities(std::string_view in);

// Escapes "&", "<" and ">" (quotes stay as characters).
void append_escaped_text(std::string& out, std::string_view in);

// Replaces each "_x" + four hexadecimal digits + "_" by the character with that code.
std::string decode_x_escapes(std::string_view in);

// White space as JavaScript's trim() and \s see it.
bool is_space_at(std::string_view s, std::size_t pos, std::size_t* length);
std::string_view trim(std::string_view s);
std::string remove_spaces(std::string_view s);

// Length in UTF-16 code units.
std::size_t utf16_length(std::string_view s);

char ascii_lower(char c);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
// Position of `needle` in `haystack` at or after `from`, ignoring ASCII case; npos if none.
std::size_t ifind(std::string_view haystack, std::string_view needle, std::size_t from = 0);
bool icontains(std::string_view haystack, std::string_view needle);

}  // namespace sorvantide::document::text
