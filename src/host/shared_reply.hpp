#pragma once
// Answers an IPC request whose large body travels to the page's web extension through
// sealed shared memory instead of the response (docs/ipc.md, "Large replies").
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "host/scheme_response.hpp"
#include "host/shared_body.hpp"
#include "util/sealed_text.hpp"

namespace sorvantide::host {

// Header naming where the body went; "shared" when the page's extension has it.
inline constexpr const char* kBodyHeader = "X-Sorvantide-Body";

// Sends `memory` (the sealed memory file holding the reply's body) to `view`'s page as
// call `call`, then answers `request` with the reply's headers, `X-Sorvantide-Body:
// shared` and an empty body. When the page does not confirm that it took the body,
// answers with the plain body instead (read back from `memory` when the reply holds
// none), so the call is settled either way.
void answer_with_shared_body(WebKitWebView* view, WebKitURISchemeRequest* request, const std::string& call,
                             std::shared_ptr<const util::SealedText> memory, IpcReply reply);

// Puts a body held in memory back into `reply`, for a page that cannot take the memory
// file; a file that cannot be read turns the reply into a 500 with no body.
bool put_body_back(const util::SealedText& memory, IpcReply& reply);

}  // namespace sorvantide::host
