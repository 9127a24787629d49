#pragma once
// The reply of a local run, written straight into its text as the findings are read, one
// line per finding, without a JSON value of the whole list (docs/findings-reply.md):
//
//   {"documentVersion":7,"count":3,"kinds":[["local","major","Number Mismatch","number_missing"]],
//    "fields":["suggestion",…],"texts":["Number 7 is missing."]}\n
//   ["100_1_0",0,"Number 12 is missing in the target."]\n
//   [0,0,0,24,"7",5]\n
//   ["101_1_0",0,0]\n
//
// A kind is the origin, severity, category and rule key several findings share; each
// finding names its kind by index, and carries its segment id (0: the line before's), its
// message (or the index of a text several findings share) and, when it has any, a number
// whose bits name its other fields, followed by their values in QAIssue::to_json's order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/command.hpp"
#include "local_qa/issue.hpp"

namespace sorvantide::local_qa {

// From this many bytes the reply goes into a memory file that the host hands to the
// page's process as it is (docs/ipc.md, "Large replies").
inline constexpr std::size_t kFindingsReplyFileFrom = 1024 * 1024;

// The reply's text, in a string below `file_from` bytes and otherwise in a sealed memory
// file.
lib::TextReply findings_reply(std::uint64_t document_version, const std::vector<QAIssue>& issues,
                              std::size_t file_from = kFindingsReplyFileFrom);

}  // namespace sorvantide::local_qa
