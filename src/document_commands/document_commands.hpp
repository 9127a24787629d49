#pragma once
// Page commands for opening, re-syncing and closing the translation file a workspace
// works on (described in docs/document-commands.md). The core reads and parses the file
// and keeps it in the document store as the workspace's open document; the pages
// receive the parsed document once per parse.
#include "document/document_store.hpp"
#include "lib/command.hpp"

namespace sorvantide::document_commands {

inline constexpr char kParsingCancelled[] = "Parsing cancelled";

void register_document_commands(lib::CommandTable& table,
                                document::DocumentStore& store = document::DocumentStore::shared());

}  // namespace sorvantide::document_commands
