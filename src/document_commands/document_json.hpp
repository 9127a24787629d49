#pragma once
// The compact JSON form in which a parsed document crosses to the pages: the file-wide
// tables once, the segments as columns with each text once and nothing the page can
// derive (see docs/document-commands.md, "The document record").
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "document/segment.hpp"
#include "lib/command.hpp"
#include "util/sealed_text.hpp"

namespace sorvantide::document_commands {

// {"version": N, "document": {...}} as one JSON text, the texts inside it.
std::string opened_document_json(std::uint64_t version, const document::ParsedDocument& doc,
                                 const std::string& file_name);

// The same document as a JSON header with length columns, a line end, and every text
// in one UTF-8 block after it: the page decodes the block once and slices the texts out
// of it instead of parsing each one as JSON. When `cancel` is set meanwhile, the work
// stops early and the result is empty (the caller no longer wants it).
std::string opened_document_block(std::uint64_t version, const document::ParsedDocument& doc,
                                  const std::string& file_name, const std::atomic<bool>* cancel = nullptr);

// From this many bytes of mark-up text a document is answered in the block form.
inline constexpr std::size_t kTextBlockFrom = 1024 * 1024;

// The reply for an opened document: the block form for a large one, the JSON form else.
std::string opened_document_reply(std::uint64_t version, const document::ParsedDocument& doc,
                                  const std::string& file_name, const std::atomic<bool>* cancel = nullptr);

// The block form written straight into a sealed memory file, which the host hands to the
// page's process as it is: the block never exists as one string here. An error text when
// no memory file can be made or written, kReplyCancelled when `cancel` was set meanwhile.
inline constexpr const char* kReplyCancelled = "cancelled";
std::variant<util::SealedText, std::string> opened_document_block_in_memory(std::uint64_t version,
                                                                            const document::ParsedDocument& doc,
                                                                            const std::string& file_name,
                                                                            const std::atomic<bool>* cancel = nullptr);

// The reply as a command answers it: a large document's block form in a memory file (as
// a string when no memory file can be made), the JSON form else. Empty when cancelled.
lib::TextReply opened_document_text_reply(std::uint64_t version, const document::ParsedDocument& doc,
                                          const std::string& file_name, const std::atomic<bool>* cancel = nullptr);

// The plain text that a mark-up text stands for: tags removed, "&amp;", "&lt;" and
// "&gt;" decoded, trimmed. The pages apply the same rule (ui/src/document/parsedDocument.ts).
std::string plain_from_markup(std::string_view markup);

}  // namespace sorvantide::document_commands
