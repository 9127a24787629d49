// X11 stand-in for the Windows window, keyboard and clipboard services: EWMH for the
// window list and activation, XTest for keystrokes, and a thread of its own that owns
// and serves the CLIPBOARD selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/desktop_windows.hpp"
#include "util/utf8.hpp"

namespace sorvantide::platform {
namespace {

// Xlib's error handler is process-wide. Errors on our own connections (a window that
// closed between listing and asking about it) are expected and ignored; the others go
// to whoever handled them before (GDK in the application).
std::mutex g_handler_lock;
XErrorHandler g_previous_handler = nullptr;
std::vector<Display*> g_own_displays;

// The lock is let go before the earlier handler is called, so foreign code never runs while we
// hold it.
int on_x_error(Display* display, XErrorEvent* event) {
  XErrorHandler previous = nullptr;
  {
    std::lock_guard guard(g_handler_lock);
    for (Display* own : g_own_displays) {
      if (own == display) return 0;
    }
    previous = g_previous_handler;
  }
  return previous != nullptr ? previous(display, event) : 0;
}

// Installs the handler when no display of ours is listed, which is the case for the first one and
// again after all were released. By then on_x_error may still be installed, and XSetErrorHandler
// returns it; remembering it as the previous handler would make it call itself without end.
void adopt_display(Display* display) {
  std::lock_guard guard(g_handler_lock);
  if (g_own_displays.empty()) {
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    if (previous != on_x_error) g_previous_handler = previous;
  }
  g_own_displays.push_back(display);
}

// The handler stays installed. With the display gone from the list, its errors are passed on to
// the previous handler like those of any other connection.
void release_display(Display* display) {
  std::lock_guard guard(g_handler_lock);
  std::erase(g_own_displays, display);
}

// The property's items as 32-bit values (Xlib hands them over as longs).
std::vector<unsigned long> read_cardinals(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type, &format, &count,
                         &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

// Gives nullopt when the property is absent or the request fails. A property that exists but is
// empty, or has another type or format, gives an empty string instead. The length is asked for in
// units of 32 bits, so 4096 allows up to 16384 bytes.
std::optional<std::string> read_text(Display* display, Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual_type, &format, &count, &remaining,
                         &data) != Success ||
      data == nullptr) {
    return std::nullopt;
  }
  std::string text;
  if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
  XFree(data);
  if (actual_type == None) return std::nullopt;
  return text;
}

// The first `limit` characters of valid UTF-8 text.
std::string first_characters(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, all others start one. The cut falls on a
    // starting byte, so no character is split: "aé€" with limit 2 has starting bytes at 0, 1 and
    // 3, and the third one ends the text after 3 bytes, leaving "aé".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == limit) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

// Owns the CLIPBOARD selection on a connection and a thread of its own, so the
// content stays available to the window that pastes it while the jump goes on.
class ClipboardServer {
 public:
  // The thread uses the connection and the pipe, so it has to be joined before either is closed.
  // The flag is set before the wake-up, so that the loop sees it as soon as poll returns. Closing
  // the connection also gives up the selection, and with it the text on offer.
  ~ClipboardServer() {
    if (thread_.joinable()) {
      stopping_ = true;
      wake();
      thread_.join();
    }
    if (display_ != nullptr) {
      release_display(display_);
      XCloseDisplay(display_);
    }
    if (wake_[0] >= 0) ::close(wake_[0]);
    if (wake_[1] >= 0) ::close(wake_[1]);
  }

  // Hands the text to the clipboard thread and waits up to two seconds for its verdict. The
  // pending fields are filled before the wake-up byte is written, so the thread finds them when it
  // wakes. After a timeout the text stays pending and may still be taken over later; the reply
  // then has no reader.
  std::optional<std::string> set_text(const std::string& text) {
    if (auto error = start()) return error;
    std::promise<std::optional<std::string>> reply;
    auto answer = reply.get_future();
    {
      std::lock_guard guard(lock_);
      pending_text_ = text;
      pending_reply_ = std::move(reply);
      has_pending_ = true;
    }
    wake();
    if (answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      return std::string("The clipboard could not be opened: the clipboard thread did not answer");
    }
    return answer.get();
  }

 private:
  // Runs on first use; a joinable thread means that everything is in place. The display is tested
  // separately so that a call after a failed pipe or thread start uses the open connection again.
  // Once the thread runs, only it talks to this connection until the destructor has joined it, so
  // no Xlib locking is needed.
  std::optional<std::string> start() {
    if (thread_.joinable()) return std::nullopt;
    if (display_ == nullptr) {
      display_ = XOpenDisplay(nullptr);
      if (display_ == nullptr) return std::string("The clipboard could not be opened: no X display");
      adopt_display(display_);
      // Never mapped; it exists to own the selection and to receive the requests for it.
      window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
      clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
      targets_ = XInternAtom(display_, "TARGETS", False);
      utf8_ = XInternAtom(display_, "UTF8_STRING", False);
      text_ = XInternAtom(display_, "TEXT", False);
      mime_utf8_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
      XFlush(display_);
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) return std::string("The clipboard could not be opened: no wake-up pipe");
    thread_ = std::thread([this] { serve(); });
    return std::nullopt;
  }

  void wake() {
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
  }

  void serve() {
    pollfd entries[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stopping_) {
      // Comes before the event loop because its round trips to the server can move events into
      // Xlib's own queue. Poll watches only the socket and would not report those, so the queue
      // must be drained before sleeping.
      take_pending();
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
      }
      ::poll(entries, 2, 500);
      if (entries[1].revents & POLLIN) {
        char sink[64];
        (void)!::read(wake_[0], sink, sizeof sink);
      }
    }
  }

  void take_pending() {
    std::lock_guard guard(lock_);
    if (!has_pending_) return;
    has_pending_ = false;
    // Replaced before ownership is claimed, so a request that follows the claim is answered with
    // the new text.
    content_ = pending_text_;
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    // XSetSelectionOwner returns no verdict of its own, so the owner is read back to learn whether
    // the claim held.
    if (XGetSelectionOwner(display_, clipboard_) == window_) {
      pending_reply_.set_value(std::nullopt);
    } else {
      pending_reply_.set_value(std::string("The clipboard could not be opened: another program holds it"));
    }
  }

  // Writes the content into a property of the requesting window, then sends the notification that
  // it is there. The notification goes out even for a target we do not offer, with its property
  // left at None, which means refusal; without it the requestor would be left waiting.
  void answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Old clients may leave the property out; the ICCCM convention is then to use the target's
    // atom as the property name.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.selection == clipboard_) {
      if (request.target == targets_) {
        // Format 32 data is passed to Xlib as an array of longs, which is what Atom is; the 5 in
        // the call must match the length of this array.
        const Atom offered[] = {targets_, utf8_, XA_STRING, text_, mime_utf8_};
        XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 5);
        reply.property = property;
      } else if (request.target == utf8_ || request.target == XA_STRING || request.target == text_ ||
                 request.target == mime_utf8_) {
        // TEXT leaves the encoding to the owner, so the reply names the type actually used,
        // UTF8_STRING. For the other targets the type is the target itself.
        const Atom type = request.target == text_ ? utf8_ : request.target;
        XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(content_.data()), static_cast<int>(content_.size()));
        reply.property = property;
      }
    }
    // With an empty event mask the event goes to the client that created the requesting window.
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, utf8_ = 0, text_ = 0, mime_utf8_ = 0;
  // -1 marks an end that was never opened, which the destructor must not close.
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // Guards has_pending_, pending_text_ and pending_reply_, the fields through which the caller's
  // thread hands work to the clipboard thread.
  std::mutex lock_;
  bool has_pending_ = false;
  std::string pending_text_;
  std::promise<std::optional<std::string>> pending_reply_;
  std::string content_;  // only the clipboard thread reads it
};

class X11DesktopWindows final : public DesktopWindows {
 public:
  // Takes over the display: the destructor closes it, so the caller must not.
  explicit X11DesktopWindows(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    adopt_display(display_);
    auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
    client_list_stacking_ = atom("_NET_CLIENT_LIST_STACKING");
    client_list_ = atom("_NET_CLIENT_LIST");
    active_window_ = atom("_NET_ACTIVE_WINDOW");
    wm_name_ = atom("_NET_WM_NAME");
    utf8_ = atom("UTF8_STRING");
    wm_state_ = atom("_NET_WM_STATE");
    hidden_ = atom("_NET_WM_STATE_HIDDEN");
    max_vert_ = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    max_horz_ = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    icccm_state_ = atom("WM_STATE");
    supporting_check_ = atom("_NET_SUPPORTING_WM_CHECK");
  }

  // The clipboard member is destroyed after this body has run. That order works because it has a
  // connection of its own and never touches this one.
  ~X11DesktopWindows() override {
    release_display(display_);
    XCloseDisplay(display_);
  }

  // Works on a copy of the list taken before the first visit, so a window may be gone by the time
  // it is visited. The visitor ends the walk by returning false. The plain client list is read
  // only when the stacking list is missing or empty; without a window manager the root's children
  // take its place.
  void for_each_window(const std::function<bool(WindowId)>& visit) override {
    std::vector<unsigned long> windows;
    if (has_window_manager()) {
      windows = read_cardinals(display_, root_, client_list_stacking_, XA_WINDOW);
      if (windows.empty()) windows = read_cardinals(display_, root_, client_list_, XA_WINDOW);
    } else {
      Window root_out = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display_, root_, &root_out, &parent, &children, &count) && children != nullptr) {
        windows.assign(children, children + count);
        XFree(children);
      }
    }
    // Both lists run from the bottom of the stack to the top; the front-most comes first.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if (!visit(*it)) return;
    }
  }

  // Under a window manager a minimised window, or one on another desktop, may be unmapped and
  // still counts as visible here; only the withdrawn state rules it out. Without one, the window
  // and all its ancestors have to be mapped.
  bool is_visible(WindowId window) override {
    if (has_window_manager()) return !is_withdrawn(window);
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  std::string title(WindowId window) override {
    std::string text;
    if (auto name = read_text(display_, window, wm_name_, utf8_)) {
      text = *name;
    } else if (auto legacy = read_text(display_, window, XA_WM_NAME, AnyPropertyType)) {
      text = *legacy;
    }
    // The repair comes first because first_characters counts characters by their starting bytes
    // and needs valid UTF-8; the older title property is accepted in whatever encoding it has.
    return first_characters(util::replace_invalid_utf8(text), 511);
  }

  bool is_minimised(WindowId window) override {
    if (has_state(window, hidden_)) return true;
    const auto state = read_cardinals(display_, window, icccm_state_, icccm_state_);
    return !state.empty() && state[0] == IconicState;
  }

  // Both directions are required: a window stretched only in height does not count.
  bool is_maximised(WindowId window) override { return has_state(window, max_vert_) && has_state(window, max_horz_); }

  std::optional<WindowSize> size(WindowId window) override {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    return WindowSize{attributes.width, attributes.height};
  }

  // Mapping an iconic window is the ICCCM way to ask the window manager to bring it back.
  void restore(WindowId window) override {
    XMapRaised(display_, window);
    XFlush(display_);
  }

  void show(WindowId window) override {
    XMapRaised(display_, window);
    XFlush(display_);
  }

  void show_maximised(WindowId window) override {
    // Both directions travel in one message, so the window manager can change them in one step.
    send_client_message(window, wm_state_, 1 /* add */, max_vert_, max_horz_);
    XMapRaised(display_, window);
    XFlush(display_);
  }

  void bring_to_front(WindowId window) override {
    if (has_window_manager()) {
      // Source 2: a pager-like request, which window managers honour without the
      // focus-stealing checks they apply to applications.
      send_client_message(window, active_window_, 2, CurrentTime, 0);
      XRaiseWindow(display_, window);
    } else {
      XRaiseWindow(display_, window);
      XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    }
    // Waits until the server has handled the requests. The window manager acts on the message in
    // its own time, so is_active has to be asked to learn whether the window really came forward.
    XSync(display_, False);
  }

  bool is_active(WindowId window) override {
    if (has_window_manager()) {
      const auto active = read_cardinals(display_, root_, active_window_, XA_WINDOW);
      return !active.empty() && active[0] == window;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // Without a window manager the focus must be on this very window; a focused child does not
    // count.
    return focus == window;
  }

  // Sends one half of a keystroke to whatever window has the focus, so each press needs a second
  // call with down set to false. A symbol that the current keyboard mapping lacks has key code 0,
  // and nothing is sent.
  void send_key(Key key, bool down) override {
    KeySym symbol = XK_Control_L;
    switch (key) {
      case Key::Control: symbol = XK_Control_L; break;
      case Key::G: symbol = XK_g; break;
      case Key::A: symbol = XK_a; break;
      case Key::V: symbol = XK_v; break;
      case Key::Return: symbol = XK_Return; break;
    }
    const KeyCode code = XKeysymToKeycode(display_, symbol);
    if (code == 0) return;
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XFlush(display_);
  }

  std::optional<std::string> set_clipboard_text(const std::string& text) override { return clipboard_.set_text(text); }

 private:
  // Asked anew on each use, so a window manager that starts or ends during the session changes the
  // path taken by the next call.
  bool has_window_manager() {
    return !read_cardinals(display_, root_, supporting_check_, XA_WINDOW).empty();
  }

  bool has_state(WindowId window, Atom state) {
    for (unsigned long value : read_cardinals(display_, window, wm_state_, XA_ATOM)) {
      if (value == state) return true;
    }
    return false;
  }

  bool is_withdrawn(WindowId window) {
    const auto state = read_cardinals(display_, window, icccm_state_, icccm_state_);
    // The first item of WM_STATE is the state. A window without the property counts as not
    // withdrawn.
    return !state.empty() && state[0] == WithdrawnState;
  }

  void send_client_message(WindowId window, Atom type, long a, long b, long c) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = 1;
    // Sent to the root window with both substructure masks, as EWMH prescribes for requests to the
    // window manager, which listens there; the window meant is named inside the event.
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }

  Display* display_;
  Window root_;
  Atom client_list_stacking_, client_list_, active_window_, wm_name_, utf8_, wm_state_, hidden_, max_vert_, max_horz_,
      icccm_state_, supporting_check_;
  ClipboardServer clipboard_;
};

}  // namespace

std::variant<std::unique_ptr<DesktopWindows>, std::string> open_x11_desktop_windows() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::string("Cannot open the X display");
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // Tested before the object is built because send_key relies on the extension. Until then the
  // display is ours to close on failure; afterwards the object owns it.
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return std::string("The X display has no XTest extension");
  }
  return std::unique_ptr<DesktopWindows>(new X11DesktopWindows(display));
}

}  // namespace sorvantide::platform
