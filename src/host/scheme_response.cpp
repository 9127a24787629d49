#include "host/scheme_response.hpp"

#include "host/gobject_ptr.hpp"

namespace sorvantide::host {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                           const HeaderList& headers, std::string body) {
  // The body moves into the GBytes, which frees it when WebKit has read it.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // Headers set on a response replace WebKit's own, content type included: without it
  // here the engine refuses style sheets (strict MIME checking) and sniffs the rest.
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_scheme_request(WebKitURISchemeRequest* request, IpcReply reply) {
  finish_scheme_request(request, reply.status, reply.content_type, reply.headers, std::move(reply.body));
}

}  // namespace sorvantide::host
