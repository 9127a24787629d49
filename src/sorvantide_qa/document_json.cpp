/*
 * Turns a parsed document into one JSON text by appending to a single string, without building a
 * tree. opened_document_json writes the names, languages and lookup tables first and then the
 * segments, each through write_segment. To keep the text small, write_text_pair leaves out
 * whichever half of a plain and mark-up pair can be rebuilt, and it uses plain_from_markup to test
 * that. Commas are tracked by a flag for each open object, so every nested object needs a flag of
 * its own.
 */
#include "sorvantide_qa/document_json.hpp"

#include "document/text_codec.hpp"

namespace sorvantide::qa {
namespace {

// A hand-written writer: a document of a million segments would cost a JSON tree of
// several times its size, and the records here are flat.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Copies stretches that need no escaping in one append and stops only at a quote, a backslash or
  // a control character. `run` marks where the uncopied stretch begins.
  void string(std::string_view s) {
    out_.push_back('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // Unsigned matters here: as signed chars, the bytes of non-ASCII UTF-8 would be negative,
      // fall below 0x20 and be escaped one by one as control characters.
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(s.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"': out_.append("\\\""); break;
        case '\\': out_.append("\\\\"); break;
        case '\n': out_.append("\\n"); break;
        case '\r': out_.append("\\r"); break;
        case '\t': out_.append("\\t"); break;
        default: {
          static constexpr char kHex[] = "0123456789abcdef";
          out_.append("\\u00");
          out_.push_back(kHex[c >> 4]);
          out_.push_back(kHex[c & 0xF]);
        }
      }
    }
    // Copies what follows the last escape. When the text ends with an escaped character, `run`
    // equals the size and this appends nothing.
    out_.append(s.substr(run));
    out_.push_back('"');
  }

  // Writes `"key":`, preceded by a comma unless it is the first member.
  void key(std::string_view k, bool& first) {
    if (!first) out_.push_back(',');
    first = false;
    string(k);
    out_.push_back(':');
  }

  void member(std::string_view k, std::string_view value, bool& first) {
    key(k, first);
    string(value);
  }

  void optional_member(std::string_view k, const std::optional<std::string>& value, bool& first) {
    // An absent value leaves its key out entirely rather than writing null, and `first` stays
    // untouched, so no stray comma appears.
    if (value) member(k, *value, first);
  }

  // Appends without escaping, so it is meant for punctuation, numbers and literals; document text
  // has to go through string().
  void raw(std::string_view s) { out_.append(s); }

 private:
  std::string& out_;
};

// Writes one text pair with the fewest bytes the page can rebuild it from: the plain
// text alone when the mark-up is the same, the mark-up alone when the plain text follows
// from it, else both.
void write_text_pair(Writer& w, std::string_view plain_key, const std::string& plain, std::string_view raw_key,
                     const std::string& raw, bool& first) {
  // "Hello" in both forms sends the plain key alone. Mark-up "a &amp; b" with plain "a & b" sends
  // the mark-up alone. Mark-up "<b>Hi </b>" with plain "Hi " sends both, because the derived text
  // is trimmed to "Hi".
  if (raw == plain) {
    w.member(plain_key, plain, first);
  } else if (plain_from_markup(raw) == plain) {
    w.member(raw_key, raw, first);
  } else {
    w.member(plain_key, plain, first);
    w.member(raw_key, raw, first);
  }
}

void write_segment(Writer& w, const document::Segment& s) {
  bool first = true;
  w.raw("{");
  w.member("id", s.id, first);
  w.member("displayId", s.display_id, first);
  w.optional_member("tradosSegmentId", s.trados_segment_id, first);
  write_text_pair(w, "source", s.source, "rawSource", s.raw_source, first);
  write_text_pair(w, "target", s.target, "rawTarget", s.raw_target, first);
  w.key("locked", first);
  w.raw(s.locked ? "true" : "false");
  w.member("paragraphId", s.paragraph_id, first);
  w.raw("}");
}

}  // namespace

// Changing this rule without changing the pages' copy would make them rebuild a different plain
// text wherever only the mark-up was sent.
std::string plain_from_markup(std::string_view markup) {
  std::string out;
  out.reserve(markup.size());
  std::size_t i = 0;
  while (i < markup.size()) {
    const char c = markup[i];
    if (c == '<') {
      // Skip the tag; a '>' inside a quoted attribute value does not end it.
      bool quoted = false;
      while (i < markup.size() && (quoted || markup[i] != '>')) {
        if (markup[i] == '"') quoted = !quoted;
        ++i;
      }
      // Steps over the closing '>'. A tag that is never closed swallows the rest of the text, and
      // the index then passes the end, which simply stops the outer loop.
      ++i;
      continue;
    }
    // Decodes in a single pass, so "&amp;lt;" yields "&lt;" and not "<". Other references, such as
    // "&quot;", stay as they are written.
    if (c == '&') {
      const std::string_view rest = markup.substr(i);
      if (rest.substr(0, 5) == "&amp;") {
        out.push_back('&');
        i += 5;
        continue;
      }
      if (rest.substr(0, 4) == "&lt;") {
        out.push_back('<');
        i += 4;
        continue;
      }
      if (rest.substr(0, 4) == "&gt;") {
        out.push_back('>');
        i += 4;
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  // Trimmed after the tags are gone, so spaces just inside an outer tag are removed as well.
  return std::string(document::text::trim(out));
}

std::string opened_document_json(std::uint64_t version, const document::ParsedDocument& doc,
                                 const std::string& file_name) {
  std::string out;
  std::size_t estimate = 256;
  // Only a guess to avoid repeated regrowth of a large string; the tables and mark-up are not
  // counted, and a low guess just costs a reallocation.
  for (const auto& s : doc.segments) estimate += s.source.size() + s.target.size() + s.id.size() * 2 + 96;
  out.reserve(estimate);
  Writer w(out);
  bool first = true;
  // The outer object is opened by hand, so `first` belongs to the inner "document" object and
  // fileName gets no leading comma.
  w.raw("{\"version\":" + std::to_string(version) + ",\"document\":{");
  w.member("fileName", file_name, first);
  w.optional_member("sourceLang", doc.source_lang, first);
  w.optional_member("targetLang", doc.target_lang, first);

  w.key("tagDefs", first);
  w.raw("{");
  bool first_tag = true;
  // A tag with none of the three parts still gets its key with an empty object, so its id is not
  // lost.
  for (const auto& [id, def] : doc.tag_defs) {
    w.key(id, first_tag);
    w.raw("{");
    bool inner = true;
    w.optional_member("bpt", def.bpt, inner);
    w.optional_member("ept", def.ept, inner);
    w.optional_member("ph", def.ph, inner);
    w.raw("}");
  }
  w.raw("}");

  w.key("tagFormulas", first);
  w.raw("{");
  bool first_formula = true;
  for (const auto& [id, formula] : doc.tag_formulas) w.member(id, formula, first_formula);
  w.raw("}");

  w.key("comments", first);
  w.raw("{");
  bool first_comment = true;
  for (const auto& [id, comment] : doc.comments) {
    w.key(id, first_comment);
    w.raw("{");
    bool inner = true;
    w.member("text", comment.text, inner);
    w.optional_member("user", comment.user, inner);
    w.optional_member("date", comment.date, inner);
    w.optional_member("severity", comment.severity, inner);
    w.raw("}");
  }
  w.raw("}");

  w.key("segments", first);
  w.raw("[");
  for (std::size_t i = 0; i < doc.segments.size(); ++i) {
    if (i) w.raw(",");
    write_segment(w, doc.segments[i]);
  }
  // Closes the segments list, the document and the outer object in that order. A document without
  // segments yields an empty list.
  w.raw("]}}");
  return out;
}

}  // namespace sorvantide::qa
