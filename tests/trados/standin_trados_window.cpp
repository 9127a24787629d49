// A stand-in Trados Studio window for the jump tests: a top-level X window with the
// title it is given that writes every focus change and key it receives to a record
// file, and on Ctrl+V pulls the CLIPBOARD as a real editor would.
// Usage: standin_trados_window TITLE RECORD_FILE [WIDTH HEIGHT [iconic]]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Makes one window, then turns X events into lines of the record file: one line with the window
// id, then focus, key and paste lines in the order the events arrive. A paste takes two turns of
// the loop: Ctrl+V asks the clipboard's owner for its text, and the line is written when the
// answering SelectionNotify comes in. The loop has no exit, so the process runs until something
// ends it.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string title = argv[1];
  FILE* record = std::fopen(argv[2], "a");
  if (record == nullptr) return 2;
  const int width = argc > 4 ? std::atoi(argv[3]) : 900;
  const int height = argc > 4 ? std::atoi(argv[4]) : 600;
  const bool iconic = argc > 5 && std::strcmp(argv[5], "iconic") == 0;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 3;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, width, height, 0, 0, 0xFFFFFF);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom pasted = XInternAtom(display, "STANDIN_PASTE", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
  XStoreName(display, window, title.c_str());
  XSizeHints size{};
  size.flags = PPosition | PSize;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(display, window, &size);
  // The state hint has to be in place before XMapWindow, because a window manager reads it when
  // the window asks to be mapped.
  if (iconic) {
    XWMHints hints{};
    hints.flags = StateHint;
    hints.initial_state = IconicState;
    XSetWMHints(display, window, &hints);
  }
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask | PropertyChangeMask);
  XMapWindow(display, window);

  auto write = [&](const std::string& line) {
    std::fprintf(record, "%s\n", line.c_str());
    // Readers poll the file while this process runs, so each line must leave the stdio buffer at
    // once.
    std::fflush(record);
  };
  bool announced = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case MapNotify:
      case PropertyNotify:
        // A window that starts iconic may get no MapNotify, so its first property change announces
        // it instead. The properties above were set before XSelectInput and raise no event here.
        if (!announced && (event.type == MapNotify || iconic)) {
          announced = true;
          write("window " + std::to_string(window));
        }
        break;
      case FocusIn:
        write("focus");
        break;
      case KeyPress:
      case KeyRelease: {
        const KeySym symbol = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(symbol);
        write(std::string(event.type == KeyPress ? "down " : "up ") + (name ? name : "?") + " " +
              std::to_string(event.xkey.time));
        if (event.type == KeyPress && symbol == XK_v && (event.xkey.state & ControlMask)) {
          XConvertSelection(display, clipboard, utf8, pasted, window, event.xkey.time);
        }
        break;
      }
      case SelectionNotify: {
        std::string text = "<refused>";
        // The property is None when no owner could supply UTF-8 text; that leaves "<refused>" in
        // the record, distinct from an empty paste.
        if (event.xselection.property != None) {
          Atom type;
          int format;
          unsigned long count, remaining;
          unsigned char* data = nullptr;
          // The length counts 32-bit units, so up to 16384 bytes are read; True deletes the
          // property once it is read whole.
          XGetWindowProperty(display, window, pasted, 0, 4096, True, AnyPropertyType, &type, &format, &count,
                             &remaining, &data);
          text.assign(data ? reinterpret_cast<char*>(data) : "", data ? count : 0);
          if (data) XFree(data);
        }
        write("paste '" + text + "'");
        break;
      }
      default:
        break;
    }
  }
}
