#pragma once
// The one HTTP client every AI request goes through, and how its failures reach the pages.
#include <memory>
#include <string>
#include <string_view>

#include "lib/command.hpp"
#include "util/http_client.hpp"

namespace sorvantide::ai {

// The settings of the AI client: 15 s to connect, 180 s per request, idle connections
// kept for 90 s, TCP keep-alive every 60 s, the user agent "Sorvantide", https only.
// Redirects are never followed (the key headers must not travel to another address).
util::HttpClientOptions ai_client_options();

// End-to-end test wiring only: the host calls this under automation, before any AI
// request, so that the client trusts exactly the test authority that signed the
// loopback stand-in provider's certificate. Certificate checks stay on.
void trust_only_ca_file(std::string path);

// The process-wide AI client, built on first use; fails with `network_error` when it
// cannot be built.
std::shared_ptr<util::HttpClient> shared_ai_client();

// A failure of the client as a `network_error` CommandError: the client's text naming the
// address; retryable for time-outs, failures to connect and failures while sending, not
// for requests that could not be built nor for failures while reading the answer.
lib::CommandError from_transport_failure(const util::HttpError& failure, std::string_view url);

}  // namespace sorvantide::ai
