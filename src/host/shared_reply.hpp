#pragma once
// Answers an IPC request whose large body travels to the page's web extension through
// sealed shared memory instead of the response (docs/ipc.md, "Large replies").
#include <webkit2/webkit2.h>

#include <string>

#include "host/scheme_response.hpp"
#include "host/shared_body.hpp"

namespace sorvantide::host {

// Header naming where the body went; "shared" when the page's extension has it.
inline constexpr const char* kBodyHeader = "X-Sorvantide-Body";

// Sends `memory` (the sealed memory file holding the reply's body) to `view`'s page as
// call `call`, closing it here once sent, then answers `request` with the reply's
// headers, `X-Sorvantide-Body: shared` and an empty body. When the page does not
// confirm that it took the body, answers with the plain body instead, so the call is
// settled either way.
void answer_with_shared_body(WebKitWebView* view, WebKitURISchemeRequest* request, const std::string& call,
                             UniqueFd memory, IpcReply reply);

}  // namespace sorvantide::host
