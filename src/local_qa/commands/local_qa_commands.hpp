#pragma once
// Page commands of the local rule engine, run on an open document of the store:
//
//   run_local_qa (async) {requestId, segmentIds?, terminology?, options, uiLang, targetLang?,
//                         context: {regexTerminology?, sourceLang?, translationDomain?},
//                         documentVersion}
//     -> the findings as a text reply, one line each (findings_reply.hpp)
//     Checks the segments named by `segmentIds` (every segment when absent) of the open
//     document `documentVersion` and answers their issues. Rules that compare segments
//     always see the whole document, so a run over a few segments reports what a full
//     run would report for them. Fails with a
//     CommandError coded "cancelled" ("Local QA cancelled") when cancelled, "no_document"
//     ("No document is open") when no workspace has a document, and "document_changed"
//     ("The document changed") when `documentVersion` is no longer open.
//   cancel_local_qa (sync) {requestId} -> boolean (a run was in flight)
#include "document/document_store.hpp"
#include "lib/command.hpp"

namespace sorvantide::local_qa {

inline constexpr char kLocalQaCancelled[] = "Local QA cancelled";

void register_local_qa_commands(lib::CommandTable& table,
                                document::DocumentStore& store = document::DocumentStore::shared());

}  // namespace sorvantide::local_qa
