#pragma once
// Answers one custom-scheme request with a status, headers and a body that the
// response owns without copying it.
#include <webkit2/webkit2.h>

#include <string>
#include <utility>
#include <vector>

namespace sorvantide::host {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           const HeaderList& headers, std::string body);

// An IPC reply before it is sent.
struct IpcReply {
  int status = 200;
  std::string content_type;
  HeaderList headers;
  std::string body;
};

void finish_scheme_request(WebKitURISchemeRequest* request, IpcReply reply);

}  // namespace sorvantide::host
