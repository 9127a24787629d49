// The application's web-process extension: WebKit loads it into every web process of
// the application's web context. It tells the host, for each page, that the page can
// take large command replies through shared memory, and turns such a reply into
// JavaScript strings inside the page's own process (see docs/ipc.md, "Large replies").
// The other way, it hands a long text argument of the page's to the host as a sealed
// memory file (docs/ipc.md, "A text argument").
//
// It runs inside WebKit's process, so it uses only GLib, WebKit's web-process API and
// JavaScriptCore's GLib API; warnings go through GLib's log to that process's stderr.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "host/web_extension/protocol.hpp"

extern "C" JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
extern "C" JS_EXPORT JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);

namespace {

using sorvantide::host::kCollectGarbageMessage;
using sorvantide::host::kExtensionReadyMessage;
using sorvantide::host::kSharedBodyMessage;
using sorvantide::host::kSharedTextMessage;

constexpr const char* kPagePrefix = "sorvantide://localhost/";
constexpr const char* kDispatchFunction = "__sorvantideDispatch";
constexpr const char* kShareTextFunction = "__sorvantideShareText";

WebKitWebExtension* the_extension = nullptr;

// The text is decoded in slices whose mapped pages are released as soon as each slice
// is a string, so the mapping and the finished text are never both resident in full.
constexpr std::size_t kSliceBytes = 8 * 1024 * 1024;

template <typename T>
struct Unref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

// A read-only view of the memory file the host sent, released page by page.
class SharedText {
 public:
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;
  ~SharedText() {
    if (size_ > released_) munmap(const_cast<char*>(data_) + released_, size_ - released_);
  }

  // Maps `length` bytes of `fd`; an error text when the file is shorter or cannot be mapped.
  static std::unique_ptr<SharedText> map(int fd, std::size_t length, std::string& error) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) < length) {
      error = "the shared reply is shorter than announced";
      return nullptr;
    }
    if (length == 0) return std::unique_ptr<SharedText>(new SharedText(nullptr, 0));
    void* data = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
      error = "the shared reply cannot be mapped";
      return nullptr;
    }
    return std::unique_ptr<SharedText>(new SharedText(static_cast<const char*>(data), length));
  }

  std::size_t size() const { return size_; }
  const char* data() const { return data_; }

  // Gives back the whole pages that lie before `offset`.
  void release_before(std::size_t offset) {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t end = offset / page * page;
    if (end <= released_) return;
    munmap(const_cast<char*>(data_) + released_, end - released_);
    released_ = end;
  }

 private:
  SharedText(const char* data, std::size_t size) : data_(data), size_(size) {}
  const char* data_;
  std::size_t size_;
  std::size_t released_ = 0;
};

// The decoding runs in a script world of the extension's own: page scripts can neither
// replace its TextDecoder nor see its buffers. The strings it makes are plain values
// that the page's world takes as they are.
WebKitScriptWorld* decoding_world() {
  static WebKitScriptWorld* const world = webkit_script_world_new();
  return world;
}

bool failed(JSCContext* context, JSCValue* value) {
  if (value != nullptr && jsc_context_get_exception(context) == nullptr) return false;
  jsc_context_clear_exception(context);
  return true;
}

// Evaluates a short expression of the extension's own in `context`; nullptr on failure.
Owned<JSCValue> evaluate(JSCContext* context, const char* expression) {
  Owned<JSCValue> value(jsc_context_evaluate(context, expression, -1));
  if (failed(context, value.get())) return nullptr;
  return value;
}

// Whether the text is well-formed UTF-8 that a decoder would take byte for byte: no byte
// a decoder replaces, no NUL (GLib's check stops there) and no leading byte-order mark
// (which a response's text() drops). GLib refuses every sequence a decoder replaces.
bool is_plain_utf8(const SharedText& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (text.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return false;
  return g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Plain UTF-8 (is_plain_utf8) made into strings by the engine straight from the mapped
// bytes, a slice at a time, each slice ending at a character's end; several times faster
// than a TextDecoder called through the API.
bool strings_of_utf8(JSCContext* context, SharedText& text, GPtrArray* slices, std::string& error) {
  const char* data = text.data();
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = std::min(text.size(), begin + kSliceBytes);
    while (end < text.size() && end > begin && (static_cast<unsigned char>(data[end]) & 0xC0) == 0x80) --end;
    GBytes* bytes = g_bytes_new_static(data + begin, end - begin);
    JSCValue* slice = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    if (failed(context, slice) || !jsc_value_is_string(slice)) {
      if (slice != nullptr) g_object_unref(slice);
      return false;
    }
    g_ptr_array_add(slices, slice);
    text.release_before(end);
    begin = end;
  }
  error.clear();
  return true;
}

// The text as JavaScript strings, one per slice in order, decoded the way a response's
// text() is (UTF-8, malformed bytes become U+FFFD; a sequence cut off by the end of a
// slice comes whole in the next one): plain UTF-8 by the engine directly, anything else
// through a TextDecoder; false and an error text when the engine fails. The
// slices are not joined: the page cuts its texts out of them, and joining would hold a
// reply of hundreds of MiB twice.
bool decode_slices(JSCContext* context, SharedText& text, GPtrArray* slices, std::string& error) {
  error = "the page could not hold the shared reply";
  if (text.size() == 0) {
    g_ptr_array_add(slices, jsc_value_new_string(context, ""));
    error.clear();
    return true;
  }
  if (is_plain_utf8(text)) return strings_of_utf8(context, text, slices, error);
  Owned<JSCValue> decoder = evaluate(context, "new TextDecoder()");
  Owned<JSCValue> streaming = evaluate(context, "({ stream: true })");
  // The engine's array buffers must live in its own heap, so each slice is copied into
  // one scratch buffer (the decoder keeps a cut-off sequence itself between slices).
  const std::string scratch_expression = "new Uint8Array(" + std::to_string(kSliceBytes) + ")";
  Owned<JSCValue> scratch = evaluate(context, scratch_expression.c_str());
  if (decoder == nullptr || streaming == nullptr || scratch == nullptr) return false;
  gsize scratch_size = 0;
  auto* scratch_data = static_cast<char*>(jsc_value_typed_array_get_data(scratch.get(), &scratch_size));
  if (scratch_data == nullptr || scratch_size != kSliceBytes) return false;

  auto decode = [&](JSCValue* view) {
    JSCValue* slice =
        view != nullptr
            ? jsc_value_object_invoke_method(decoder.get(), "decode", JSC_TYPE_VALUE, view, JSC_TYPE_VALUE,
                                             streaming.get(), G_TYPE_NONE)
            : jsc_value_object_invoke_method(decoder.get(), "decode", G_TYPE_NONE);
    if (failed(context, slice) || !jsc_value_is_string(slice)) {
      if (slice != nullptr) g_object_unref(slice);
      return false;
    }
    g_ptr_array_add(slices, slice);
    return true;
  };
  bool ok = true;
  for (std::size_t begin = 0; ok && begin < text.size(); begin += kSliceBytes) {
    const std::size_t length = std::min(kSliceBytes, text.size() - begin);
    std::memcpy(scratch_data, text.data() + begin, length);
    text.release_before(begin + length);
    Owned<JSCValue> view(length == kSliceBytes ? JSC_VALUE(g_object_ref(scratch.get()))
                                               : jsc_value_object_invoke_method(scratch.get(), "subarray", G_TYPE_INT, 0,
                                                                                G_TYPE_INT, static_cast<int>(length),
                                                                                G_TYPE_NONE));
    ok = !failed(context, view.get()) && decode(view.get());
  }
  ok = ok && decode(nullptr);  // the end of the stream: a cut-off sequence becomes U+FFFD
  if (!ok) return false;
  error.clear();
  return true;
}

// Calls the page's dispatch function with {kind: "shared-body", call, <field>: value};
// false when the page has no dispatch function or it threw.
bool dispatch_to_page(JSCContext* context, const char* call, const char* field, JSCValue* value) {
  Owned<JSCValue> global(jsc_context_get_global_object(context));
  Owned<JSCValue> dispatch(jsc_value_object_get_property(global.get(), kDispatchFunction));
  if (dispatch == nullptr || !jsc_value_is_function(dispatch.get())) return false;
  Owned<JSCValue> message(jsc_value_new_object(context, nullptr, nullptr));
  Owned<JSCValue> kind(jsc_value_new_string(context, "shared-body"));
  Owned<JSCValue> call_value(jsc_value_new_string(context, call));
  jsc_value_object_set_property(message.get(), "kind", kind.get());
  jsc_value_object_set_property(message.get(), "call", call_value.get());
  jsc_value_object_set_property(message.get(), field, value);
  Owned<JSCValue> returned(jsc_value_function_call(dispatch.get(), JSC_TYPE_VALUE, message.get(), G_TYPE_NONE));
  if (jsc_context_get_exception(context) != nullptr) {
    jsc_context_clear_exception(context);
    return false;
  }
  return true;
}

WebKitFrame* main_frame(WebKitWebPage* page) {
  // The page's main frame is the one frame of our pages that calls the core; the
  // replacement for this call (frames of other sites in other processes) does not
  // apply to an application page.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void send_reply(WebKitUserMessage* message, bool delivered, const std::string& error) {
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kSharedBodyMessage, g_variant_new("(bs)", delivered, error.c_str())));
}

// Makes the strings and hands them to the page; on failure the page gets an error for the
// call instead, and the host (told by the reply) answers with the plain body.
void receive_shared_body(WebKitWebPage* page, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sth)")) || fds == nullptr) {
    send_reply(message, false, "malformed shared reply message");
    return;
  }
  const char* call = nullptr;
  guint64 length = 0;
  gint32 fd_index = -1;
  g_variant_get(parameters, "(&sth)", &call, &length, &fd_index);

  const char* uri = webkit_web_page_get_uri(page);
  if (uri == nullptr || !g_str_has_prefix(uri, kPagePrefix)) {
    send_reply(message, false, "the page is not an application page");
    return;
  }
  WebKitFrame* frame = main_frame(page);
  Owned<JSCContext> context(frame != nullptr ? webkit_frame_get_js_context(frame) : nullptr);
  Owned<JSCContext> decoding(frame != nullptr ? webkit_frame_get_js_context_for_script_world(frame, decoding_world())
                                              : nullptr);
  if (context == nullptr || decoding == nullptr) {
    send_reply(message, false, "the page has no script context");
    return;
  }

  std::string error;
  GError* fd_error = nullptr;
  const int fd = g_unix_fd_list_get(fds, fd_index, &fd_error);
  if (fd < 0) {
    error = std::string("the shared reply has no file: ") + (fd_error != nullptr ? fd_error->message : "");
    g_clear_error(&fd_error);
  } else {
    std::unique_ptr<SharedText> text = SharedText::map(fd, length, error);
    close(fd);
    if (text != nullptr) {
      GPtrArray* slices = g_ptr_array_new_with_free_func(g_object_unref);
      const bool decoded = decode_slices(decoding.get(), *text, slices, error);
      text.reset();  // unmapped before the page starts working with the strings
      // The strings are plain values that any world takes as they are; the array that
      // holds them is made in the page's own world, so that nothing of the extension's
      // world (its prototypes, its functions) reaches the page.
      Owned<JSCValue> body(decoded ? jsc_value_new_array_from_garray(context.get(), slices) : nullptr);
      g_ptr_array_unref(slices);
      if (decoded && (failed(context.get(), body.get()) || !jsc_value_is_array(body.get()))) {
        error = "the page could not hold the shared reply";
      } else if (decoded) {
        if (dispatch_to_page(context.get(), call, "body", body.get())) {
          send_reply(message, true, "");
          return;
        }
        error = "the page did not take the shared reply";
      }
    }
  }
  g_warning("Shared reply for call %s failed: %s", call, error.c_str());
  Owned<JSCValue> error_value(jsc_value_new_string(context.get(), error.c_str()));
  dispatch_to_page(context.get(), call, "error", error_value.get());
  send_reply(message, false, error);
}

// Runs a full collection of the page's heap now. The public C call only hints that one
// would pay off and the GLib API has none, so this uses the engine's exported call for
// tests (declared in its private headers).
void collect_garbage(WebKitWebPage* page) {
  WebKitFrame* frame = main_frame(page);
  if (frame == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context == nullptr) return;
  JSSynchronousGarbageCollectForDebugging(context);
  // What the page still holds, for the benchmark that asked for the collection.
  JSObjectRef statistics = JSGetMemoryUsageStatistics(context);
  auto number = [&](const char* name) {
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    const JSValueRef value = statistics != nullptr ? JSObjectGetProperty(context, statistics, key, nullptr) : nullptr;
    JSStringRelease(key);
    return value != nullptr ? JSValueToNumber(context, value, nullptr) : -1.0;
  };
  constexpr double kMiB = 1024.0 * 1024.0;
  g_message("Collected the page's JavaScript heap: %.1f MiB live, %.1f MiB extra, %.0f objects, %.1f MiB capacity",
            number("heapSize") / kMiB, number("extraMemorySize") / kMiB, number("objectCount"),
            number("heapCapacity") / kMiB);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, kCollectGarbageMessage) == 0) {
    collect_garbage(page);
    return TRUE;
  }
  if (g_strcmp0(name, kSharedBodyMessage) != 0) return FALSE;
  receive_shared_body(page, message);
  return TRUE;
}

// Writes all of `bytes` to `fd`; false on failure.
bool write_all(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// A text being handed over, piece by piece, until its last part comes.
struct OpenText {
  guint64 page_id = 0;
  std::string call;
  int fd = -1;
  guint64 length = 0;
};
// Only the latest few stay open: a page that never finishes one does not hold its memory.
constexpr std::size_t kMostOpenTexts = 4;
std::deque<OpenText>& open_texts() {
  static std::deque<OpenText> texts;
  return texts;
}

void drop_text(OpenText& text) {
  if (text.fd >= 0) close(text.fd);
  text.fd = -1;
}

// The open text of `call` on page `page_id`, made when there is none; nullptr when no
// memory file can be made.
OpenText* open_text(guint64 page_id, const char* call) {
  auto& texts = open_texts();
  for (auto& text : texts) {
    if (text.page_id == page_id && text.call == call) return &text;
  }
  const int fd = memfd_create("sorvantide-text", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    g_warning("Cannot hand a text over: no memory file (%s)", g_strerror(errno));
    return nullptr;
  }
  while (texts.size() >= kMostOpenTexts) {
    drop_text(texts.front());
    texts.pop_front();
  }
  texts.push_back(OpenText{page_id, call, fd, 0});
  return &texts.back();
}

void forget_text(const OpenText* done) {
  auto& texts = open_texts();
  for (auto it = texts.begin(); it != texts.end(); ++it) {
    if (&*it != done) continue;
    drop_text(*it);
    texts.erase(it);
    return;
  }
}

// Appends the strings of `pieces` to `text` as UTF-8; false (and a warning) when `pieces`
// is not an array of strings or the file cannot be written. Each string is converted
// and written on its own, so no more than one piece is ever held as bytes here.
bool append_pieces(OpenText& text, JSCValue* pieces) {
  if (!jsc_value_is_array(pieces)) return false;
  Owned<JSCValue> count_value(jsc_value_object_get_property(pieces, "length"));
  const double count = count_value != nullptr ? jsc_value_to_double(count_value.get()) : -1;
  if (!(count >= 0 && count <= 1e9)) return false;
  for (guint index = 0; index < static_cast<guint>(count); ++index) {
    Owned<JSCValue> piece(jsc_value_object_get_property_at_index(pieces, index));
    if (piece == nullptr || !jsc_value_is_string(piece.get())) return false;
    GBytes* bytes = jsc_value_to_string_as_bytes(piece.get());
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes != nullptr ? g_bytes_get_data(bytes, &size) : nullptr);
    const bool written = bytes != nullptr && write_all(text.fd, data, size);
    if (bytes != nullptr) g_bytes_unref(bytes);
    if (!written) {
      g_warning("Cannot hand a text over: the memory file cannot be written (%s)", g_strerror(errno));
      return false;
    }
    text.length += size;
  }
  return true;
}

// The page's `__sorvantideShareText(call, pieces, more)`: hands the strings of `pieces`,
// back to back, to the host as the text argument of call `call`, before the page sends
// that call's request. With `more` the text goes on in the next call of the same name;
// the last part seals the text and sends it. True when the part was taken; false when
// the page must send the text in the request itself (or, after parts were taken, fail).
gboolean share_text(const char* call, JSCValue* pieces, gboolean more, gpointer page_id_pointer) {
  const guint64 page_id = GPOINTER_TO_SIZE(page_id_pointer);
  WebKitWebPage* page = the_extension != nullptr ? webkit_web_extension_get_page(the_extension, page_id) : nullptr;
  const char* uri = page != nullptr ? webkit_web_page_get_uri(page) : nullptr;
  if (call == nullptr || uri == nullptr || !g_str_has_prefix(uri, kPagePrefix)) return FALSE;
  OpenText* text = open_text(page_id, call);
  if (text == nullptr) return FALSE;
  if (!append_pieces(*text, pieces)) {
    forget_text(text);
    return FALSE;
  }
  if (more) return TRUE;
  if (fcntl(text->fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    g_warning("Cannot hand a text over: the memory file cannot be sealed (%s)", g_strerror(errno));
    forget_text(text);
    return FALSE;
  }
  GUnixFDList* descriptors = g_unix_fd_list_new_from_array(&text->fd, 1);  // takes the descriptor
  text->fd = -1;
  webkit_web_page_send_message_to_view(
      page,
      webkit_user_message_new_with_fd_list(kSharedTextMessage, g_variant_new("(sth)", call, text->length, 0),
                                           descriptors),
      nullptr, nullptr, nullptr);
  g_object_unref(descriptors);
  forget_text(text);
  return TRUE;
}

// Every new document of a page's main frame gets the hand-over function in its own world.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  Owned<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  if (context == nullptr) return;
  Owned<JSCValue> function(jsc_value_new_function(context.get(), kShareTextFunction, G_CALLBACK(share_text),
                                                  GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr,
                                                  G_TYPE_BOOLEAN, 3, G_TYPE_STRING, JSC_TYPE_VALUE, G_TYPE_BOOLEAN));
  Owned<JSCValue> global(jsc_context_get_global_object(context.get()));
  jsc_value_object_set_property(global.get(), kShareTextFunction, function.get());
}

// The page announces itself as soon as it exists, before it loads anything: the host
// then knows before the page's first command. A page that gets a new process (after a
// crash, or on a navigation) is created, and announced, again.
void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kExtensionReadyMessage, nullptr), nullptr, nullptr,
                                       nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
