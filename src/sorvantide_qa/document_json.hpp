#pragma once
// The compact JSON form in which a parsed document crosses to the pages: the file-wide
// tables once, the segments as columns with each text once and nothing the page can
// derive (see docs/document-commands.md, "The document record").
#include <cstdint>
#include <string>
#include <string_view>

#include "document/segment.hpp"

namespace sorvantide::qa {

// {"version": N, "document": {...}} as one JSON text.
std::string opened_document_json(std::uint64_t version, const document::ParsedDocument& doc,
                                 const std::string& file_name);

// The plain text that a mark-up text stands for: tags removed, "&amp;", "&lt;" and
// "&gt;" decoded, trimmed. The pages apply the same rule (ui/src/document/parsedDocument.ts).
std::string plain_from_markup(std::string_view markup);

}  // namespace sorvantide::qa
