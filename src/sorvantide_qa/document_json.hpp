#pragma once
// The compact JSON form in which a parsed document crosses to the pages: the file-wide
// tables once, segments without repeated texts (see docs/document-commands.md).
#include <cstdint>
#include <string>

#include "document/segment.hpp"

namespace sorvantide::qa {

// {"version": N, "document": {...}} as one JSON text.
std::string opened_document_json(std::uint64_t version, const document::ParsedDocument& doc,
                                  const std::string& file_name);

}  // namespace sorvantide::qa
