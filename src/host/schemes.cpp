// The two custom schemes: `sorvantide://localhost/` serves the embedded pages,
// `sorvantide-ipc://localhost/<command>` carries the pages' commands to the core.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "host/desktop_host.hpp"
#include "host/framework_commands.hpp"
#include "host/gobject_ptr.hpp"
#include "host/ipc_request.hpp"
#include "host/scheme_response.hpp"
#include "host/shared_body.hpp"
#include "host/shared_reply.hpp"
#include "lib/catalogue.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/sealed_text.hpp"

namespace sorvantide::host {
namespace {

auto log() { return util::logger("sorvantide_host"); }

constexpr const char* kReplyHeader = "X-Sorvantide-Reply";

HeaderList ipc_headers(const char* reply_kind) {
  HeaderList headers{{"Access-Control-Allow-Origin", kPageOrigin},
                     {"Access-Control-Expose-Headers", std::string(kReplyHeader) + ", " + kBodyHeader},
                     {"Cache-Control", "no-store"}};
  if (reply_kind != nullptr) headers.emplace_back(kReplyHeader, reply_kind);
  return headers;
}

IpcReply make_reply(bool ok, lib::CommandResult result) {
  const int status = ok ? 200 : 400;
  if (auto* text = std::get_if<lib::TextReply>(&result)) {
    return {status, "text/plain; charset=utf-8", ipc_headers("text"), std::move(text->text)};
  }
  return {status, "application/json", ipc_headers("json"),
          std::get<OrderedJson>(result).dump(-1, ' ', false, OrderedJson::error_handler_t::replace)};
}

void reply_json(WebKitURISchemeRequest* request, bool ok, OrderedJson value) {
  finish_scheme_request(request, make_reply(ok, std::move(value)));
}

void refuse(WebKitURISchemeRequest* request, int status, const std::string& reason) {
  log()->warn("Refused IPC request {}: {}", webkit_uri_scheme_request_get_uri(request), reason);
  finish_scheme_request(request, status, "application/json", ipc_headers("json"), OrderedJson(reason).dump());
}

// A frame of another origin inside one of our pages (a sandboxed or data: frame) sends
// its own Origin; only the page origin itself may call the core.
bool from_page_origin(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers != nullptr ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin == nullptr || g_strcmp0(origin, kPageOrigin) == 0;
}

// `expected`: the body's size as the page declared it, when it did; room for that many
// bytes is made once, so a report of hundreds of MiB never sits in a string that grows
// by doubling (twice its size at the last step). A wrong figure costs at most room that
// is never touched; the body is read to its end either way.
std::string read_body(WebKitURISchemeRequest* request, std::size_t expected = 0) {
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  std::string out;
  if (!body) return out;
  constexpr std::size_t kMostRoomMadeAhead = std::size_t{4} << 30;
  if (expected > 0) out.reserve(std::min(expected, kMostRoomMadeAhead));
  char buffer[64 * 1024];
  for (;;) {
    const gssize count = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (count <= 0) break;
    out.append(buffer, static_cast<std::size_t>(count));
  }
  return out;
}

// A reply ready to send; `memory` holds its body when it goes through shared memory
// (the reply's own body is then empty).
struct PreparedReply {
  IpcReply reply;
  std::shared_ptr<const util::SealedText> memory;
};

// IPC requests not yet finalised: a reference kept by mistake shows here.
std::atomic<std::size_t> live_requests{0};

void count_while_alive(WebKitURISchemeRequest* request) {
  ++live_requests;
  g_object_weak_ref(G_OBJECT(request), [](gpointer, GObject*) { --live_requests; }, nullptr);
}

// Holds a request until its answer is ready, from whichever thread gives it, and lets
// it go on every path: answered, refused before any command ran, or dropped unanswered.
// WebKit's objects are only touched on the main thread, the last release included.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  // `page_announced`: the asking page's web extension had announced itself.
  PendingReply(DesktopHost& host, WebKitURISchemeRequest* request, std::optional<std::string> call,
               bool page_announced)
      : host_(host),
        request_(GObjectRef<WebKitURISchemeRequest>::retain(request)),
        call_(std::move(call)),
        page_announced_(page_announced) {}

  ~PendingReply() {
    if (!host_.on_main_thread()) {
      // When the loop has ended the task is dropped here, and the reference with it.
      (void)host_.post_to_main([request = std::move(request_)] {});
    }
  }

  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(bool ok, lib::CommandResult result) {
    // Serialised, and written to shared memory when large, on the thread that finished
    // the command: an asynchronous command's large reply never holds up the windows. A
    // text the command already wrote into a memory file goes as it is.
    std::shared_ptr<const util::SealedText> written;
    if (auto* text = std::get_if<lib::TextReply>(&result)) written = std::move(text->file);
    auto prepared = std::make_shared<PreparedReply>(PreparedReply{make_reply(ok, std::move(result)), nullptr});
    const std::size_t size = written ? written->size() : prepared->reply.body.size();
    if (should_share_body(page_announced_, call_.has_value(), size)) {
      if (written) {
        prepared->memory = std::move(written);
      } else {
        auto memory = util::SealedText::of(prepared->reply.body);
        if (auto* text = std::get_if<util::SealedText>(&memory)) {
          prepared->memory = std::make_shared<const util::SealedText>(std::move(*text));
          prepared->reply.body = std::string();  // read back only if the page cannot take it
        } else {
          log()->warn("Call {} answers with its plain body: {}", *call_, std::get<std::string>(memory));
        }
      }
    }
    if (written && !prepared->memory && !put_body_back(*written, prepared->reply)) {
      log()->error("Call {} fails: its reply could not be read back from memory", call_.value_or("(unnamed)"));
    }
    auto finish = [self = shared_from_this(), prepared] {
      WebKitURISchemeRequest* request = self->request_.get();
      WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
      if (prepared->memory && view != nullptr) {
        answer_with_shared_body(view, request, *self->call_, prepared->memory, std::move(prepared->reply));
      } else {
        finish_scheme_request(request, std::move(prepared->reply));
      }
    };
    if (host_.on_main_thread()) {
      finish();
    } else if (host_.post_to_main(std::move(finish))) {
      // The loop has ended; the page is going away with it.
      log()->warn("A command finished after the event loop ended; its answer is dropped");
    }
  }

 private:
  DesktopHost& host_;
  GObjectRef<WebKitURISchemeRequest> request_;
  std::optional<std::string> call_;
  bool page_announced_;
};

}  // namespace

std::size_t live_ipc_requests() { return live_requests.load(); }

void DesktopHost::handle_page_request(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!g_str_has_prefix(uri, (std::string(kPageOrigin) + "/").c_str())) {
    finish_scheme_request(request, 404, "text/plain", {}, "not found");
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const PackedFile* file = context_.assets.find(path);
  if (file == nullptr) {
    finish_scheme_request(request, 404, "text/plain", {}, "not found: " + path);
    return;
  }
  auto contents = brotli_decompress(file->compressed, file->size);
  if (!contents) {
    log()->error("Embedded page file {} is damaged", path);
    finish_scheme_request(request, 500, "text/plain", {}, "damaged: " + path);
    return;
  }
  finish_scheme_request(request, 200, mime_type_for(path),
                        {{"Content-Security-Policy", context_.content_security_policy},
                         {"X-Content-Type-Options", "nosniff"}},
                        std::move(*contents));
}

void DesktopHost::handle_ipc_request(WebKitURISchemeRequest* request) {
  count_while_alive(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && g_strcmp0(method, "OPTIONS") == 0) {
    // CORS preflight: the pages and the IPC scheme are different origins.
    finish_scheme_request(request, 204, "text/plain",
                          {{"Access-Control-Allow-Origin", kPageOrigin},
                           {"Access-Control-Allow-Methods", "POST"},
                           {"Access-Control-Allow-Headers", std::string("Content-Type, ") + kCallHeader + ", " +
                                                                kTextArgumentHeader + ", " + kArgumentsHeader + ", " +
                                                                kTextLengthHeader + ", " + kTextBodyHeader},
                           {"Access-Control-Max-Age", "600"}},
                          "");
    return;
  }
  // Only the application's own pages may call the core.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  HostWindow* window = view != nullptr ? find_window(view) : nullptr;
  if (window == nullptr || !g_str_has_prefix(webkit_web_view_get_uri(view), (std::string(kPageOrigin) + "/").c_str()) ||
      !from_page_origin(request)) {
    refuse(request, 403, "IPC requests are only accepted from the application's own pages");
    return;
  }
  if (method == nullptr || g_strcmp0(method, "POST") != 0) {
    refuse(request, 405, "IPC requests must be POST");
    return;
  }
  const auto name = command_name_from_uri(webkit_uri_scheme_request_get_uri(request));
  if (!name) {
    refuse(request, 404, "not a command address");
    return;
  }

  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const auto header = [request_headers](const char* name) {
    return request_headers != nullptr ? soup_message_headers_get_one(request_headers, name) : nullptr;
  };
  const auto call = call_name_from_header(header(kCallHeader));
  Json args;
  lib::TextFiles text_files;
  if (const char* text_argument = header(kTextArgumentHeader); text_argument != nullptr &&
                                                                g_strcmp0(header(kTextBodyHeader), "shared") == 0) {
    // The page's extension handed the text over beforehand as a memory file: it goes to
    // the command as that file, never read into memory here.
    auto made = text_argument_request(text_argument, header(kArgumentsHeader));
    std::shared_ptr<const util::SealedText> text = call ? window->handed_texts.take(*call) : nullptr;
    std::string refusal;
    if (auto* error = std::get_if<std::string>(&made)) {
      refusal = *error;
    } else if (!text) {
      refusal = "the text handed over for this call did not arrive";
    } else if (check_shared_text(*text)) {
      refusal = "the argument " + std::get<TextArgumentRequest>(made).name + " is not UTF-8 text";
    }
    if (!refusal.empty()) {
      reply_json(request, false, "invalid args for command " + *name + ": " + refusal);
      return;
    }
    auto& parts = std::get<TextArgumentRequest>(made);
    args = std::move(parts.others);
    text_files.emplace(std::move(parts.name), std::move(text));
  } else if (text_argument != nullptr) {
    // One long text argument came as the body: it moves into the arguments as it is.
    auto made = arguments_with_text(text_argument, header(kArgumentsHeader),
                                    read_body(request, declared_length(header(kTextLengthHeader))));
    if (auto* error = std::get_if<std::string>(&made)) {
      reply_json(request, false, "invalid args for command " + *name + ": " + *error);
      return;
    }
    args = std::move(std::get<Json>(made));
  } else {
    const std::string body = read_body(request);
    if (body.empty()) {
      args = Json::object();
    } else {
      args = util::parse_json_or_nothing(body).value_or(Json(Json::value_t::discarded));
      if (args.is_discarded() || !args.is_object()) {
        reply_json(request, false, "invalid args for command " + *name + ": the arguments must be a JSON object");
        return;
      }
    }
  }

  auto pending = std::make_shared<PendingReply>(*this, request, call, window->extension_announced);
  if (name->rfind("plugin:", 0) == 0) {
    if (!lib::framework_command_allowed(window->label, *name)) {
      reply_json(request, false, lib::Dispatcher::not_allowed_message(*name));
      return;
    }
    const bool known = run_framework_command(*this, *window, *name, args, [pending](bool ok, OrderedJson value) {
      pending->answer(ok, std::move(value));
    });
    if (!known) reply_json(request, false, lib::Dispatcher::not_found_message(*name));
    return;
  }

  lib::InvokeMessage message;
  message.name = *name;
  message.args = std::move(args);
  message.window_label = window->label;
  message.text_files = std::move(text_files);
  message.answer = [pending](bool ok, lib::CommandResult result) { pending->answer(ok, std::move(result)); };
  // Synchronous commands answer inside invoke_handler, on this thread; asynchronous
  // ones answer from a task, through the main-thread queue.
  const bool handled = dispatcher_->invoke_handler(std::move(message));
  if (!handled) reply_json(request, false, lib::Dispatcher::not_found_message(*name));
}

}  // namespace sorvantide::host
