#pragma once
// A quick scan of a translation file's mark-up that finds each `trans-unit` element
// without building a tree, so that units can be parsed one by one (and side by side)
// while the rest of the document, its "outline", is parsed on its own. The scan trusts
// the parser for well-formedness: every unit and the outline still go through it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::document {

struct UnitSpan {
  std::size_t begin = 0;  // at the unit's '<'
  std::size_t end = 0;    // just past its closing tag (or its empty-element tag)
  int file_index = 0;     // `file` elements opened before it, counted from 1
  int unit_number = 0;    // its position among the units, from 1
  int depth = 0;          // its element level; the root element is level 1
  std::size_t outline_at = 0;  // where its stand-in element starts in the outline
};

struct DocumentLayout {
  // The document text with each unit replaced by an empty element of the unit's name,
  // so that parsing it checks and yields everything around the units.
  std::string outline;
  std::vector<UnitSpan> units;
};

// The layout, or nullopt when the text holds something the scan does not follow (the
// caller then parses the document whole, which also finds any defect).
std::optional<DocumentLayout> scan_layout(std::string_view text);

}  // namespace sorvantide::document
