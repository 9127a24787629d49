#pragma once
// Turns one `trans-unit` element into its segments, and the small tree helpers the
// reader shares between reading units and reading the document around them. Used
// only inside the document module.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "document/segment.hpp"

namespace sorvantide::document {

// The part of a qualified name after the last ':'.
std::string_view local_name(const char* qualified);

// The unprefixed attribute of that name, else the first whose local name matches (a
// prefixed name finds only that exact attribute), with "_xHHHH_" escapes decoded.
std::optional<std::string> attribute_text(pugi::xml_node node, std::string_view name);

// True when an element below `container` lies deeper than `limit` levels (the
// container's own children are level 1). Walks without recursion.
bool nested_deeper_than(pugi::xml_node container, int limit);

class UnitReader {
 public:
  // `tag_formats`: tag id to formatting class, consulted while writing mark-up back.
  UnitReader(std::string_view file_name, const std::unordered_map<std::string, std::string>& tag_formats);

  // Appends the unit's segments to `out` in order and returns how many there were.
  // `file_index` counts the `file` elements so far (from 1) and `unit_number` the units
  // (from 1). The ids are the ones the unit asks for; keeping them unique across the
  // document is SegmentList's work.
  std::size_t read(pugi::xml_node unit, int file_index, int unit_number, std::vector<Segment>& out);

 private:
  struct Marker {
    pugi::xml_node node;
    std::string mid;
    bool locked = false;
  };
  class RawWriter {
   public:
    explicit RawWriter(const std::unordered_map<std::string, std::string>& formats) : formats_(formats) {}
    void append(std::string& out, pugi::xml_node parent);

   private:
    void append_element(std::string& out, pugi::xml_node n);
    void append_ctype(std::string& out, pugi::xml_node n, const char* reference);
    const std::unordered_map<std::string, std::string>& formats_;
    std::string scratch_;
  };

  static void find_markers(pugi::xml_node parent, std::vector<Marker>& out);
  static void collect_locked_mids(pugi::xml_node seg_defs, std::vector<std::string>& out);
  void emit_marker_segments(const std::string& paragraph_id, bool unit_locked,
                            const std::vector<std::string>& locked_mids, std::vector<Segment>& out);
  void number_markers();
  const Marker* paired_target(const std::string& mid, int n) const;
  void emit_whole_unit(std::string paragraph_id, bool unit_locked, int unit_number, pugi::xml_node source,
                       pugi::xml_node target, std::vector<Segment>& out);
  // Fills the trimmed plain and raw texts; whether the plain text had white space at an end.
  bool fill_texts(std::string& plain, std::string& raw, pugi::xml_node node);

  std::string file_name_;
  RawWriter raw_;
  std::string scratch_;
  std::vector<Marker> source_markers_;
  std::vector<Marker> target_markers_;
  std::vector<int> source_occurrence_;
  std::vector<int> source_total_;
  std::unordered_map<std::string_view, std::vector<const Marker*>> target_index_;
};

}  // namespace sorvantide::document
