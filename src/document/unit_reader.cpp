/*
 * Splits one translation unit into segments. read() takes the unit's id, lock flag, source and
 * target, then collects the segment markers on both sides. Source markers drive the result, each
 * paired with the target marker of the same mid and occurrence; a unit without markers on either
 * side gives at most one segment. Every segment gets a plain text from append_plain and a mark-up
 * text from RawWriter, both trimmed by fill_texts. Marker lists, occurrence tables and scratch
 * buffers are members reused from unit to unit, so a reader handles one unit at a time.
 */
#include "document/unit_reader.hpp"

#include <cstdint>
#include <cstring>

#include "document/text_codec.hpp"

namespace sorvantide::document {
namespace {

// Attribute lookup: the unprefixed attribute of that name, else the first attribute
// whose local name matches; a prefixed name finds only that exact attribute.
const char* raw_attribute(pugi::xml_node node, std::string_view name) {
  // Two passes let an unprefixed name win wherever it stands: with sdl:locked="true" before
  // locked="false", asking for "locked" gives "false". The result points into the tree, its
  // escapes still in place; nullptr means absent, while an empty attribute gives "".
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

// Compares the exact text, so "True", "1" and a missing attribute all count as false.
bool attribute_is_true(pugi::xml_node node, std::string_view name) {
  const char* raw = raw_attribute(node, name);
  return raw && std::strcmp(raw, "true") == 0;
}

// A substring test: an mtype of "x-sdl-deleted" matches "deleted". An element without an mtype
// matches no word.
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
      // CDATA goes in as it stands, because XML expands no references inside it.
      case pugi::node_cdata: out += n.value(); break;
      case pugi::node_element: {
        const std::string_view local = local_name(n.name());
        // Leaving the switch here drops the element with its whole subtree, whereas other inline
        // tags lose only the tag itself.
        if (local == "mrk" && mtype_contains(n, "deleted", true)) break;
        if (is_comment_element(local)) break;
        append_plain(out, n);
        break;
      }
      default: break;
    }
  }
}

// Tells which ctypes append_ctype may replace with the referenced tag's class. Besides the listed
// values, "x-" followed only by digits, '_' and '-' counts: "x-12_3" and a bare "x-" are generic,
// "x-12a" and "12" are not.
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

// Classes that replace even a specific ctype on the element; other classes only fill in for a
// generic one.
bool is_decisive_class(std::string_view cls) {
  return cls == "x-cf-font" || cls == "x-equation" || cls == "subscript" || cls == "superscript" || cls == "bold" ||
         cls == "italic";
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out.push_back(' ');
  out.append(name);
  out.append("=\"");
  // Decoding has to come before quoting: "_x0022_" turns into a quotation mark, which would end
  // the value early if the loop did not then write it as &quot;. Other characters pass unchanged,
  // '&' and '<' included.
  const std::string decoded = text::decode_x_escapes(value);
  for (char c : decoded) {
    if (c == '"') out.append("&quot;");
    else out.push_back(c);
  }
  out.push_back('"');
}

// A stand-in id for a unit that has none: nine base-36 characters derived from the
// unit's position, so the same file always gives the same ids.
std::string stand_in_unit_id(int file_index, int unit_number) {
  // The file index fills the upper half and the unit number the lower: file 1, unit 2 starts from
  // 0x100000002.
  std::uint64_t x = (static_cast<std::uint64_t>(file_index) << 32) ^ static_cast<std::uint64_t>(unit_number);
  x += 0x9E3779B97F4A7C15ull;
  // Each mixing step is reversible on 64 bits, so neighbouring numbers are spread apart without
  // two of them merging. Changing a step changes the ids that files get on their next read.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string id(9, '0');
  // Takes the lowest base-36 digit first and drops what is left of x after nine. That leaves about
  // 10^14 ids, so a clash is unlikely but not ruled out.
  for (char& c : id) {
    c = kDigits[x % 36];
    x /= 36;
  }
  return id;
}

}  // namespace

// "sdl:seg" gives "seg", "a:b:c" gives "c", and a name without a colon comes back whole. The view
// points into the argument, which must be non-null and outlive it.
std::string_view local_name(const char* qualified) {
  const char* colon = std::strrchr(qualified, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

// Keeps an absent attribute (nullopt) apart from an empty one (""); callers that treat both alike
// say so themselves, as read() does for the unit's id.
std::optional<std::string> attribute_text(pugi::xml_node node, std::string_view name) {
  const char* raw = raw_attribute(node, name);
  if (!raw) return std::nullopt;
  return text::decode_x_escapes(raw);
}

// Walks depth first with one node and one counter, so stack use stays flat however deep the
// nesting. Only elements are tested: with a limit of 2, text inside a level 2 element sits at
// level 3 and passes.
bool nested_deeper_than(pugi::xml_node container, int limit) {
  pugi::xml_node node = container.first_child();
  int depth = 1;
  while (node) {
    if (node.type() == pugi::node_element && depth > limit) return true;
    if (pugi::xml_node child = node.first_child()) {
      node = child;
      ++depth;
      continue;
    }
    // Climbs to the nearest ancestor that has a next sibling. Reaching the container has to end
    // the walk, which would otherwise go on into the container's own siblings.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == container) node = pugi::xml_node();
    }
    if (node) node = node.next_sibling();
  }
  return false;
}

// The file name is copied, but raw_ keeps a reference to `tag_formats`, so the map must outlive
// the reader.
UnitReader::UnitReader(std::string_view file_name, const std::unordered_map<std::string, std::string>& tag_formats)
    : file_name_(file_name), raw_(tag_formats) {}

// Mark-up text: text re-escaped, tracked deletions and comments left out, change and
// segment markers unwrapped, every other element written back under its local name.
void UnitReader::RawWriter::append(std::string& out, pugi::xml_node parent) {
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

// With tag 5 mapped to "bold", an empty `x:g` element with id="5" and ctype="x-1" is written as
// `g` with id="5" and ctype="bold": the prefix goes, the id stays, and the generic ctype gives way
// to the class.
void UnitReader::RawWriter::append_element(std::string& out, pugi::xml_node n) {
  const std::string_view local = local_name(n.name());
  if (local == "mrk") {
    // Deletion is tested first, so a marker whose mtype also names another kind is still dropped
    // with its content.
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
    // The names match in any letter case, and when an element has several of them the last one
    // becomes the reference. They are still written out below.
    if (text::iequals(attr_local, "id") || text::iequals(attr_local, "mid") || text::iequals(attr_local, "xid")) {
      reference = a.value();
    }
    // Held back for append_ctype, which decides the value; writing it here as well could give the
    // element two ctype attributes.
    if (attr_local == "ctype") continue;
    append_attribute(out, attr_local, a.value());
  }
  append_ctype(out, n, reference);
  // Judged by the tree, not by the output: an element holding only a comment gets an opening and a
  // closing tag with nothing between.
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

// The tag's class wins when the element's own ctype is missing or generic, or when the class is
// decisive. So "bold" replaces "x-link", while a class such as "x-other" leaves "x-link" in place.
// With neither value, no ctype is written.
void UnitReader::RawWriter::append_ctype(std::string& out, pugi::xml_node n, const char* reference) {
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


// Segment markers in a subtree: `mrk` elements whose mtype contains "seg" and that carry
// a mid. The search stops at a marker and goes into every other element.
void UnitReader::find_markers(pugi::xml_node parent, std::vector<Marker>& out) {
  for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    if (local_name(n.name()) == "mrk" && mtype_contains(n, "seg", false)) {
      auto mid = attribute_text(n, "mid");
      if (mid && !mid->empty()) {
        out.push_back({n, std::move(*mid), attribute_is_true(n, "locked")});
        continue;
      }
    }
    // Also reached by a "seg" marker whose mid is missing or empty, so markers nested inside it
    // are still found.
    find_markers(n, out);
  }
}

std::size_t UnitReader::read(pugi::xml_node unit, int file_index, int unit_number, std::vector<Segment>& out) {
  const std::size_t before = out.size();
  std::string paragraph_id = attribute_text(unit, "id").value_or("");
  if (paragraph_id.empty()) paragraph_id = stand_in_unit_id(file_index, unit_number);
  if (paragraph_id.size() >= 2 && paragraph_id[1] == '_' &&
      ((paragraph_id[0] >= 'a' && paragraph_id[0] <= 'z') || (paragraph_id[0] >= 'A' && paragraph_id[0] <= 'Z'))) {
    paragraph_id.erase(0, 2);
  }
  const bool unit_locked = attribute_is_true(unit, "locked");

  pugi::xml_node source, target, seg_source;
  std::vector<std::string> locked_mids;
  // Looks at direct children only. A repeated source or target replaces the earlier one, whereas
  // locked mids add up over all seg-defs.
  for (pugi::xml_node n = unit.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    const std::string_view local = local_name(n.name());
    if (local == "source") source = n;
    else if (local == "target") target = n;
    else if (local == "seg-source") seg_source = n;
    else if (local == "seg-defs") collect_locked_mids(n, locked_mids);
  }

  // A seg-source without content falls back to the plain source.
  const pugi::xml_node source_side = (seg_source && seg_source.first_child()) ? seg_source : source;
  source_markers_.clear();
  target_markers_.clear();
  if (source_side) find_markers(source_side, source_markers_);
  if (target) find_markers(target, target_markers_);

  // Markers found only in the target give no segment, and the unit then reports 0.
  if (!source_markers_.empty()) {
    emit_marker_segments(paragraph_id, unit_locked, locked_mids, out);
  } else if (target_markers_.empty()) {
    emit_whole_unit(std::move(paragraph_id), unit_locked, unit_number, source, target, out);
  }
  return out.size() - before;
}

void UnitReader::collect_locked_mids(pugi::xml_node seg_defs, std::vector<std::string>& out) {
  for (pugi::xml_node n = seg_defs.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element) continue;
    // The second lookup matters when both attributes exist: an unprefixed locked="false" would
    // hide sdl:locked="true" from the first.
    if (local_name(n.name()) == "seg" && (attribute_is_true(n, "locked") || attribute_is_true(n, "sdl:locked"))) {
      if (auto id = attribute_text(n, "id")) out.push_back(std::move(*id));
    }
    collect_locked_mids(n, out);
  }
}

void UnitReader::emit_marker_segments(const std::string& paragraph_id, bool unit_locked,
                          const std::vector<std::string>& locked_mids, std::vector<Segment>& out) {
  auto is_locked_mid = [&](const std::string& mid) {
    for (const auto& m : locked_mids) {
      if (m == mid) return true;
    }
    return false;
  };
  // Fills source_occurrence_ and source_total_, which the loop reads by index, and the table
  // paired_target may use.
  number_markers();
  for (std::size_t index = 0; index < source_markers_.size(); ++index) {
    const Marker& src = source_markers_[index];
    const int n = source_occurrence_[index];
    const bool repeated = source_total_[index] > 1;
    const Marker* tgt = paired_target(src.mid, n);
    // A lock on the unit, on either marker or in seg-defs is enough to lock the whole segment.
    const bool marker_locked = unit_locked || src.locked || is_locked_mid(src.mid);
    const bool target_locked = tgt && (unit_locked || tgt->locked || is_locked_mid(tgt->mid));

    Segment segment;
    const std::string occurrence = std::to_string(n);
    // Built at its final size: a segment's strings are most of a parsed file's memory.
    segment.id.reserve(paragraph_id.size() + src.mid.size() + occurrence.size() + 2);
    // In unit "p", two markers with mid 5 get the ids "p_5_0" and "p_5_1", and the display ids
    // "5a" and "5b". A mid used once keeps the bare "5".
    segment.id.append(paragraph_id).append("_").append(src.mid).append("_").append(occurrence);
    segment.display_id = text::remove_spaces(src.mid);
    if (repeated) text::append_utf8(segment.display_id, static_cast<char32_t>(97 + n));
    segment.trados_segment_id = src.mid;
    segment.source_edge_space = fill_texts(segment.source, segment.raw_source, src.node);
    // Without a partner the segment is still emitted, with empty target texts.
    if (tgt) segment.target_edge_space = fill_texts(segment.target, segment.raw_target, tgt->node);
    segment.locked = marker_locked || target_locked;
    segment.paragraph_id = paragraph_id;
    segment.file_name = file_name_;
    out.push_back(std::move(segment));
  }
}

// For each source marker: how many earlier markers share its mid, and how many in all.
// Units usually hold a few markers, where scanning is cheapest; large ones use a table.
void UnitReader::number_markers() {
  const std::size_t count = source_markers_.size();
  source_occurrence_.assign(count, 0);
  source_total_.assign(count, 0);
  // An empty table tells paired_target to scan the list, so entries from an earlier large unit
  // must go even on the short path.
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
  // Mids 1, 2, 1 give occurrences 0, 0, 1. The totals 2, 1, 2 are known only once this pass is
  // complete, hence the second loop.
  for (std::size_t i = 0; i < count; ++i) source_occurrence_[i] = seen[source_markers_[i].mid]++;
  for (std::size_t i = 0; i < count; ++i) source_total_[i] = seen[source_markers_[i].mid];
  // Keys and pointers refer into target_markers_, which must not change until the unit's segments
  // are made.
  for (const Marker& m : target_markers_) target_index_[m.mid].push_back(&m);
}

// The n-th target marker (from 0) with this mid, or nullptr.
const UnitReader::Marker* UnitReader::paired_target(const std::string& mid, int n) const {
  if (!target_index_.empty()) {
    auto it = target_index_.find(mid);
    if (it == target_index_.end() || n >= static_cast<int>(it->second.size())) return nullptr;
    return it->second[static_cast<std::size_t>(n)];
  }
  for (const Marker& m : target_markers_) {
    // n goes down only on a matching mid, so with n = 1 the first match is passed over and the
    // second returned.
    if (m.mid == mid && n-- == 0) return &m;
  }
  return nullptr;
}

void UnitReader::emit_whole_unit(std::string paragraph_id, bool unit_locked, int unit_number, pugi::xml_node source,
                               pugi::xml_node target, std::vector<Segment>& out) {
  Segment segment;
  if (source) segment.source_edge_space = fill_texts(segment.source, segment.raw_source, source);
  if (target) segment.target_edge_space = fill_texts(segment.target, segment.raw_target, target);
  // A unit holding nothing but tags has an empty plain text but a mark-up text, so it still
  // becomes a segment.
  if (segment.source.empty() && segment.target.empty() && segment.raw_source.empty() && segment.raw_target.empty()) {
    return;
  }
  segment.display_id =
      text::utf16_length(paragraph_id) < 20 ? paragraph_id : std::to_string(unit_number);
  segment.id = paragraph_id;
  segment.locked = unit_locked;
  segment.paragraph_id = std::move(paragraph_id);
  segment.file_name = file_name_;
  out.push_back(std::move(segment));
}

// Texts are built in reused scratch buffers and copied out once at their final size:
// one allocation per text instead of one per growth step.
bool UnitReader::fill_texts(std::string& plain, std::string& raw, pugi::xml_node node) {
  scratch_.clear();
  append_plain(scratch_, node);
  plain.assign(text::trim(scratch_));
  // Must be worked out before scratch_ is cleared for the mark-up text. A text of white space
  // alone gives an empty `plain` and true.
  const bool edge_space = plain.size() != scratch_.size();
  scratch_.clear();
  raw_.append(scratch_, node);
  raw.assign(text::trim(scratch_));
  return edge_space;
}


}  // namespace sorvantide::document
