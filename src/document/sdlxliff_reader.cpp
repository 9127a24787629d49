#include "document/sdlxliff_reader.hpp"

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

#include "document/file_tables.hpp"
#include "document/text_codec.hpp"

namespace sorvantide::document {
namespace {

std::string_view local_name(const char* qualified) {
  const char* colon = std::strrchr(qualified, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

// Attribute lookup: the unprefixed attribute of that name, else the first attribute
// whose local name matches; a prefixed name finds only that exact attribute.
const char* raw_attribute(pugi::xml_node node, std::string_view name) {
  const bool prefixed = name.find(':') != std::string_view::npos;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (name == a.name()) return a.value();
  }
  if (prefixed) return nullptr;
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
    if (local_name(a.name()) == name) return a.value();
  }
  return nullptr;
}

std::optional<std::string> attribute_text(pugi::xml_node node, std::string_view name) {
  const char* raw = raw_attribute(node, name);
  if (!raw) return std::nullopt;
  return text::decode_x_escapes(raw);
}

bool attribute_is_true(pugi::xml_node node, std::string_view name) {
  const char* raw = raw_attribute(node, name);
  return raw && std::strcmp(raw, "true") == 0;
}

bool mtype_contains(pugi::xml_node node, std::string_view word, bool ignore_case) {
  const char* mtype = raw_attribute(node, "mtype");
  if (!mtype) return false;
  const std::string_view value(mtype);
  return ignore_case ? text::icontains(value, word) : value.find(word) != std::string_view::npos;
}

bool is_comment_element(std::string_view local) { return local == "cmt" || local == "comment"; }

// Plain text: references decoded, tracked deletions and comments left out, inline tags
// reduced to their text.
void append_plain(std::string& out, pugi::xml_node parent) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_pcdata: text::append_decoded_references(out, n.value()); break;
      case pugi::node_cdata: out += n.value(); break;
      case pugi::node_element: {
        const std::string_view local = local_name(n.name());
        if (local == "mrk" && mtype_contains(n, "deleted", true)) break;
        if (is_comment_element(local)) break;
        append_plain(out, n);
        break;
      }
      default: break;
    }
  }
}

bool is_generic_ctype(std::string_view ctype) {
  if (ctype.empty() || ctype == "x-g" || ctype == "x-ph" || ctype == "x-cf-font" || ctype == "x-cf" ||
      ctype == "x-cf-style")
    return true;
  if (ctype.size() < 2 || ctype.substr(0, 2) != "x-") return false;
  for (char c : ctype.substr(2)) {
    if (!((c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

bool is_decisive_class(std::string_view cls) {
  return cls == "x-cf-font" || cls == "x-equation" || cls == "subscript" || cls == "superscript" || cls == "bold" ||
         cls == "italic";
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  const std::string decoded = text::decode_x_escapes(value);
  for (char c : decoded) {
    if (c == '"') out.append("&quot;");
    else out.push_back(c);
  }
  out.push_back('"');
}

class RawWriter {
 public:
  explicit RawWriter(const std::unordered_map<std::string, std::string>& formats) : formats_(formats) {}

  // Mark-up text: text re-escaped, tracked deletions and comments left out, change and
  // segment markers unwrapped, every other element written back under its local name.
  void append(std::string& out, pugi::xml_node parent) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      switch (n.type()) {
        case pugi::node_pcdata:
          scratch_.clear();
          text::append_decoded_references(scratch_, n.value());
          text::append_escaped_text(out, scratch_);
          break;
        case pugi::node_cdata: text::append_escaped_text(out, n.value()); break;
        case pugi::node_element: append_element(out, n); break;
        default: break;
      }
    }
  }

 private:
  void append_element(std::string& out, pugi::xml_node n) {
    const std::string_view local = local_name(n.name());
    if (local == "mrk") {
      if (mtype_contains(n, "deleted", true)) return;
      if (mtype_contains(n, "comment", true) || mtype_contains(n, "added", false) || mtype_contains(n, "seg", false)) {
        append(out, n);
        return;
      }
    }
    if (is_comment_element(local)) return;
    out.push_back('<');
    out.append(local);
    const char* reference = nullptr;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view attr_local = local_name(a.name());
      if (text::iequals(attr_local, "id") || text::iequals(attr_local, "mid") || text::iequals(attr_local, "xid")) {
        reference = a.value();
      }
      if (attr_local == "ctype") continue;
      append_attribute(out, attr_local, a.value());
    }
    append_ctype(out, n, reference);
    if (!n.first_child()) {
      out.append("/>");
      return;
    }
    out.push_back('>');
    append(out, n);
    out.append("</");
    out.append(local);
    out.push_back('>');
  }

  void append_ctype(std::string& out, pugi::xml_node n, const char* reference) {
    const char* own = raw_attribute(n, "ctype");
    const std::string* cls = nullptr;
    if (reference && !formats_.empty()) {
      auto it = formats_.find(text::decode_x_escapes(reference));
      if (it != formats_.end()) cls = &it->second;
    }
    if (cls) {
      const std::string own_text = own ? text::decode_x_escapes(own) : std::string();
      if (is_generic_ctype(own_text) || is_decisive_class(*cls)) {
        append_attribute(out, "ctype", *cls);
        return;
      }
    }
    if (own && *own) append_attribute(out, "ctype", own);
  }

  const std::unordered_map<std::string, std::string>& formats_;
  std::string scratch_;
};

struct Marker {
  pugi::xml_node node;
  std::string mid;
  bool locked = false;
};

// Segment markers in a subtree: `mrk` elements whose mtype contains "seg" and that carry
// a mid. The search stops at a marker and goes into every other element.
void find_markers(pugi::xml_node parent, std::vector<Marker>& out) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (local_name(n.name()) == "mrk" && mtype_contains(n, "seg", false)) {
      auto mid = attribute_text(n, "mid");
      if (mid && !mid->empty()) {
        out.push_back({n, std::move(*mid), attribute_is_true(n, "locked")});
        continue;
      }
    }
    find_markers(n, out);
  }
}

// Refuses trees nested deeper than the limit, walking without recursion.
void check_nesting(const pugi::xml_document& doc) {
  pugi::xml_node node = doc.first_child();
  int depth = 1;
  while (node) {
    if (node.type() == pugi::node_element && depth > kMaxNestingDepth) {
      throw ParseError("Maximum nested tags exceeded");
    }
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == doc) node = pugi::xml_node();
    }
    if (node) node = node.next_sibling();
  }
}

std::string language_code(std::string_view value) {
  std::string code(value.substr(0, value.find('-')));
  for (char& c : code) c = text::ascii_lower(c);
  return code;
}

// A stand-in id for a unit that has none: nine base-36 characters derived from the
// unit's position, so the same file always gives the same ids.
std::string stand_in_unit_id(int file_index, int unit_number) {
  std::uint64_t x = (static_cast<std::uint64_t>(file_index) << 32) ^ static_cast<std::uint64_t>(unit_number);
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id(9, '0');
  for (char& c : id) {
    c = kDigits[x % 36];
    x /= 36;
  }
  return id;
}

class Reader {
 public:
  Reader(std::string_view file_name, FileTables& tables, const std::atomic<bool>* cancel)
      : file_name_(file_name), tables_(tables), raw_(tables.tag_formats), cancel_(cancel) {}

  ParsedDocument read(const pugi::xml_document& xml, std::size_t text_size) {
    // Rough guesses from typical files. They only save regrowth: reserved but untouched
    // vector memory costs address space, not resident memory.
    used_ids_.reserve(text_size / 1024);
    result_.segments.reserve(text_size / 256);
    walk(xml);
    result_.tag_defs = std::move(tables_.tag_defs);
    result_.tag_formulas = std::move(tables_.tag_formulas);
    result_.comments = std::move(tables_.comments);
    return std::move(result_);
  }

 private:
  void walk(pugi::xml_node parent) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view local = local_name(n.name());
      if (local == "trans-unit") {
        read_unit(n);
        continue;
      }
      if (local == "file") enter_file(n);
      walk(n);
    }
  }

  void enter_file(pugi::xml_node file) {
    ++file_index_;
    if (auto lang = attribute_text(file, "source-language"); lang && !lang->empty()) {
      result_.source_lang = language_code(*lang);
    }
    if (auto lang = attribute_text(file, "target-language"); lang && !lang->empty()) {
      result_.target_lang = language_code(*lang);
    }
  }

  void read_unit(pugi::xml_node unit) {
    ++unit_number_;
    if (cancel_ && (unit_number_ & 255) == 0 && cancel_->load(std::memory_order_relaxed)) throw ParseCancelled();

    std::string paragraph_id = attribute_text(unit, "id").value_or("");
    if (paragraph_id.empty()) paragraph_id = stand_in_unit_id(file_index_, unit_number_);
    if (paragraph_id.size() >= 2 && paragraph_id[1] == '_' &&
        ((paragraph_id[0] >= 'a' && paragraph_id[0] <= 'z') || (paragraph_id[0] >= 'A' && paragraph_id[0] <= 'Z'))) {
      paragraph_id.erase(0, 2);
    }
    const bool unit_locked = attribute_is_true(unit, "locked");

    pugi::xml_node source, target, seg_source;
    std::vector<std::string> locked_mids;
    for (pugi::xml_node n = unit.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      const std::string_view local = local_name(n.name());
      if (local == "source") source = n;
      else if (local == "target") target = n;
      else if (local == "seg-source") seg_source = n;
      else if (local == "seg-defs") collect_locked_mids(n, locked_mids);
    }

    const pugi::xml_node source_side = (seg_source && seg_source.first_child()) ? seg_source : source;
    source_markers_.clear();
    target_markers_.clear();
    if (source_side) find_markers(source_side, source_markers_);
    if (target) find_markers(target, target_markers_);

    if (!source_markers_.empty()) {
      emit_marker_segments(paragraph_id, unit_locked, locked_mids);
    } else if (target_markers_.empty()) {
      emit_whole_unit(std::move(paragraph_id), unit_locked, source, target);
    }
  }

  static void collect_locked_mids(pugi::xml_node seg_defs, std::vector<std::string>& out) {
    for (pugi::xml_node n = seg_defs.first_child(); n; n = n.next_sibling()) {
      if (n.type() != pugi::node_element) continue;
      if (local_name(n.name()) == "seg" && (attribute_is_true(n, "locked") || attribute_is_true(n, "sdl:locked"))) {
        if (auto id = attribute_text(n, "id")) out.push_back(std::move(*id));
      }
      collect_locked_mids(n, out);
    }
  }

  void emit_marker_segments(const std::string& paragraph_id, bool unit_locked,
                            const std::vector<std::string>& locked_mids) {
    auto is_locked_mid = [&](const std::string& mid) {
      for (const auto& m : locked_mids) {
        if (m == mid) return true;
      }
      return false;
    };
    number_markers();
    for (std::size_t index = 0; index < source_markers_.size(); ++index) {
      const Marker& src = source_markers_[index];
      const int n = source_occurrence_[index];
      const bool repeated = source_total_[index] > 1;
      const Marker* tgt = paired_target(src.mid, n);
      const bool marker_locked = unit_locked || src.locked || is_locked_mid(src.mid);
      const bool target_locked = tgt && (unit_locked || tgt->locked || is_locked_mid(tgt->mid));

      Segment segment;
      segment.id = unique_id(paragraph_id + "_" + src.mid + "_" + std::to_string(n));
      segment.display_id = text::remove_spaces(src.mid);
      if (repeated) text::append_utf8(segment.display_id, static_cast<char32_t>(97 + n));
      segment.trados_segment_id = src.mid;
      fill_texts(segment.source, segment.raw_source, src.node);
      if (tgt) fill_texts(segment.target, segment.raw_target, tgt->node);
      segment.locked = marker_locked || target_locked;
      segment.paragraph_id = paragraph_id;
      segment.file_name = file_name_;
      result_.segments.push_back(std::move(segment));
    }
  }

  // For each source marker: how many earlier markers share its mid, and how many in all.
  // Units usually hold a few markers, where scanning is cheapest; large ones use a table.
  void number_markers() {
    const std::size_t count = source_markers_.size();
    source_occurrence_.assign(count, 0);
    source_total_.assign(count, 0);
    target_index_.clear();
    if (count <= 16 && target_markers_.size() <= 16) {
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0; k < count; ++k) {
          if (source_markers_[k].mid != source_markers_[i].mid) continue;
          ++source_total_[i];
          if (k < i) ++source_occurrence_[i];
        }
      }
      return;
    }
    std::unordered_map<std::string_view, int> seen;
    for (std::size_t i = 0; i < count; ++i) source_occurrence_[i] = seen[source_markers_[i].mid]++;
    for (std::size_t i = 0; i < count; ++i) source_total_[i] = seen[source_markers_[i].mid];
    for (const Marker& m : target_markers_) target_index_[m.mid].push_back(&m);
  }

  // The n-th target marker (from 0) with this mid, or nullptr.
  const Marker* paired_target(const std::string& mid, int n) const {
    if (!target_index_.empty()) {
      auto it = target_index_.find(mid);
      if (it == target_index_.end() || n >= static_cast<int>(it->second.size())) return nullptr;
      return it->second[static_cast<std::size_t>(n)];
    }
    for (const Marker& m : target_markers_) {
      if (m.mid == mid && n-- == 0) return &m;
    }
    return nullptr;
  }

  void emit_whole_unit(std::string paragraph_id, bool unit_locked, pugi::xml_node source, pugi::xml_node target) {
    Segment segment;
    if (source) fill_texts(segment.source, segment.raw_source, source);
    if (target) fill_texts(segment.target, segment.raw_target, target);
    if (segment.source.empty() && segment.target.empty() && segment.raw_source.empty() && segment.raw_target.empty()) {
      return;
    }
    segment.display_id =
        text::utf16_length(paragraph_id) < 20 ? paragraph_id : std::to_string(unit_number_);
    segment.id = unique_id(paragraph_id);
    segment.locked = unit_locked;
    segment.paragraph_id = std::move(paragraph_id);
    segment.file_name = file_name_;
    result_.segments.push_back(std::move(segment));
  }

  // Texts are built in reused scratch buffers and copied out once at their final size:
  // one allocation per text instead of one per growth step.
  void fill_texts(std::string& plain, std::string& raw, pugi::xml_node node) {
    scratch_.clear();
    append_plain(scratch_, node);
    plain.assign(text::trim(scratch_));
    scratch_.clear();
    raw_.append(scratch_, node);
    raw.assign(text::trim(scratch_));
  }

  // Segment ids must be unique in the document: a repeat (a unit id used again, often in
  // a later `file` element) gets the file's number, and a counter when that is taken too.
  std::string unique_id(std::string candidate) {
    if (used_ids_.insert(candidate).second) return candidate;
    std::string with_file = candidate + "_f" + std::to_string(file_index_);
    std::string attempt = with_file;
    for (int k = 2; !used_ids_.insert(attempt).second; ++k) attempt = with_file + "_" + std::to_string(k);
    return attempt;
  }

  std::string file_name_;
  FileTables& tables_;
  RawWriter raw_;
  const std::atomic<bool>* cancel_;
  ParsedDocument result_;
  int unit_number_ = 0;
  int file_index_ = 0;
  std::unordered_set<std::string> used_ids_;
  std::string scratch_;
  std::vector<Marker> source_markers_;
  std::vector<Marker> target_markers_;
  std::vector<int> source_occurrence_;
  std::vector<int> source_total_;
  std::unordered_map<std::string_view, std::vector<const Marker*>> target_index_;
};

std::string describe(const pugi::xml_parse_result& result) {
  return std::string(result.description()) + " at offset " + std::to_string(result.offset);
}

}  // namespace

ParseCancelled::ParseCancelled() : std::runtime_error("Parsing cancelled") {}

ParsedDocument parse_document_in_place(std::string& buffer, std::string_view file_name,
                                       const std::atomic<bool>* cancel) {
  // The definition tables are read from the raw text, before the parser rewrites it.
  FileTables tables = read_file_tables(buffer);
  if (cancel && cancel->load()) throw ParseCancelled();

  pugi::xml_document xml;
  const unsigned options = pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result result = xml.load_buffer_inplace(buffer.data(), buffer.size(), options, pugi::encoding_utf8);
  if (!result) throw ParseError(describe(result));
  check_nesting(xml);
  if (cancel && cancel->load()) throw ParseCancelled();

  Reader reader(file_name, tables, cancel);
  return reader.read(xml, buffer.size());
}

ParsedDocument parse_document(std::string_view text, std::string_view file_name, const std::atomic<bool>* cancel) {
  std::string buffer(text);
  return parse_document_in_place(buffer, file_name, cancel);
}

}  // namespace sorvantide::document
