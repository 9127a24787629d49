#pragma once
// Names shared by the host and its web-process extension (docs/ipc.md, "Large replies").

namespace sorvantide::host {

// Page -> view, no parameters: the page's process runs the extension.
inline constexpr const char* kExtensionReadyMessage = "sorvantide-extension-ready";
// View -> page, parameters "(sth)": the call's name, the body's byte length and the
// index of the sealed memory file in the message's descriptor list. The page's reply
// has the same name and parameters "(bs)": whether the page took the body, and why not.
inline constexpr const char* kSharedBodyMessage = "sorvantide-shared-body";

// Page -> view, parameters "(sth)": a long text argument of a command the page is about
// to call (docs/ipc.md, "A text argument"): the call's name, the text's byte length and
// the index in the message's descriptor list of the memory file holding it as UTF-8,
// sealed against any change. No reply.
inline constexpr const char* kSharedTextMessage = "sorvantide-shared-text";

// View -> page, no parameters, sent only while a test harness drives the application:
// the page's JavaScript collector runs now (benchmarks tell memory the page still holds
// from garbage the collector has not reached yet).
inline constexpr const char* kCollectGarbageMessage = "sorvantide-collect-garbage";

}  // namespace sorvantide::host
