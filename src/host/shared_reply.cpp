/*
 * Offers a reply's body to the page as a descriptor inside a user message, then settles the
 * request by what the page answers. The request, reply and memory wait in a heap-held SharedSend
 * while the message is under way. The callback takes that object back and finishes the request
 * with either an empty body marked as shared or the plain body. If the descriptor cannot be
 * listed, no message is sent and the plain answer goes out at once.
 */
#include "host/shared_reply.hpp"

#include <gio/gunixfdlist.h>

#include <memory>

#include "host/gobject_ptr.hpp"
#include "host/shared_body.hpp"
#include "host/web_extension/protocol.hpp"
#include "util/log.hpp"

namespace sorvantide::host {
namespace {

auto log() { return util::logger("sorvantide_host"); }

// What waits for the page's answer: the request and the reply, kept for the fallback.
struct SharedSend {
  // This reference keeps the request alive after the caller has returned, until the page answers.
  GObjectRef<WebKitURISchemeRequest> request;
  std::string call;
  IpcReply reply;
  std::shared_ptr<const util::SealedText> memory;
};

// Finishes the request even when reading back fails, since put_body_back() has then made the reply
// a 500.
void answer_plain(SharedSend& send) {
  // A reply written straight into memory has no body of its own: it is read back.
  if (send.reply.body.empty() && send.memory && send.memory->size() > 0 && !put_body_back(*send.memory, send.reply)) {
    log()->error("Call {} fails: its reply could not be read back from memory", send.call);
  }
  finish_scheme_request(send.request.get(), std::move(send.reply));
}

void answer_shared(SharedSend& send) {
  send.reply.body = std::string();  // the page has the text; drop ours before answering
  send.reply.headers.emplace_back(kBodyHeader, "shared");
  finish_scheme_request(send.request.get(), std::move(send.reply));
}

// Whether the page's reply says it took the body; `why` gets its reason when not.
bool page_took_body(WebKitUserMessage* answer, std::string& why) {
  GVariant* parameters = answer != nullptr ? webkit_user_message_get_parameters(answer) : nullptr;
  // g_variant_get() below needs the exact type, so any other shape is turned away first.
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bs)"))) {
    why = "the page's answer is malformed";
    return false;
  }
  gboolean taken = FALSE;
  const char* reason = nullptr;
  // The & borrows the string from the parameters instead of copying it, so it is copied into `why`
  // while the answer is still alive.
  g_variant_get(parameters, "(b&s)", &taken, &reason);
  why = reason;
  return taken;
}

void on_page_answered(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back the ownership given up by send.release(), so the request and memory are let go on
  // both paths.
  std::unique_ptr<SharedSend> send(static_cast<SharedSend*>(data));
  GError* raw_error = nullptr;
  GObjectPtr<WebKitUserMessage> answer(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
  GErrorPtr error(raw_error);
  std::string why;
  if (error) {
    why = error->message;
  } else if (page_took_body(answer.get(), why)) {
    answer_shared(*send);
    return;
  }
  log()->warn("Call {} answers with its plain body: the page did not take the shared body ({})", send->call, why);
  answer_plain(*send);
}

}  // namespace

bool put_body_back(const util::SealedText& memory, IpcReply& reply) {
  auto body = memory.read_all();
  if (!body) {
    reply.status = 500;
    reply.body.clear();
    return false;
  }
  reply.body = std::move(*body);
  return true;
}

void answer_with_shared_body(WebKitWebView* view, WebKitURISchemeRequest* request, const std::string& call,
                             std::shared_ptr<const util::SealedText> memory, IpcReply reply) {
  // Read before `memory` is moved into the SharedSend below.
  const std::size_t size = memory->size();
  auto send = std::make_unique<SharedSend>(
      SharedSend{GObjectRef<WebKitURISchemeRequest>::retain(request), call, std::move(reply), std::move(memory)});
  // The list holds its own copy of the descriptor.
  GObjectPtr<GUnixFDList> descriptors(g_unix_fd_list_new());
  GError* raw_error = nullptr;
  const gint index = g_unix_fd_list_append(descriptors.get(), send->memory->fd(), &raw_error);
  GErrorPtr error(raw_error);
  if (index < 0) {
    log()->warn("Call {} answers with its plain body: {}", call, error ? error->message : "no descriptor");
    answer_plain(*send);
    return;
  }
  // The page gets the call's name, the size in bytes and the descriptor's place in the list, 0
  // here as the list is new. The variant and the message start with floating references that their
  // receivers take, so neither is released here.
  GVariant* parameters = g_variant_new("(sth)", call.c_str(), static_cast<guint64>(size), static_cast<gint32>(index));
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kSharedBodyMessage, parameters, descriptors.get());
  webkit_web_view_send_message_to_page(view, message, nullptr, on_page_answered, send.release());
}

}  // namespace sorvantide::host
