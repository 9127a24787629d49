#pragma once
// Reading the command name out of an IPC request's address.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "util/json.hpp"
#include "util/sealed_text.hpp"

namespace sorvantide::host {

// "sorvantide-ipc://localhost/<percent-encoded name>" gives the decoded name; nullopt
// for any other address (another host, an empty or a nested path, bad escapes).
std::optional<std::string> command_name_from_uri(std::string_view uri);

// The request header in which the page's bridge names each call.
inline constexpr const char* kCallHeader = "X-Sorvantide-Call";

// The call name from that header's value: 1 to 64 letters, digits, '-' or '_'. nullopt
// when the header is missing (nullptr) or malformed; such calls are answered with
// plain bodies.
std::optional<std::string> call_name_from_header(const char* value);

// A command may send one long text argument as the raw request body instead of inside
// the JSON (docs/ipc.md, "A text argument"): the header `kTextArgumentHeader` names the
// argument, `kArgumentsHeader` holds the other arguments as percent-encoded JSON.
inline constexpr const char* kTextArgumentHeader = "X-Sorvantide-Text-Argument";
inline constexpr const char* kArgumentsHeader = "X-Sorvantide-Arguments";
// The text's length in bytes, as the page declares it: room for the body is made once.
inline constexpr const char* kTextLengthHeader = "X-Sorvantide-Text-Length";

// The declared length: a decimal number of at most 15 digits; 0 when missing or malformed.
std::size_t declared_length(const char* value);

// The argument object of such a request, the body moved into it (never copied) under
// the named key; the reason when the request is malformed (a bad name or escape, other
// arguments that are not a JSON object or that hold the key, a body that is not UTF-8).
std::variant<Json, std::string> arguments_with_text(const char* text_argument, const char* arguments,
                                                    std::string&& body);

// With the page's web extension the text does not travel in the body: the extension hands
// it to the host beforehand as a sealed memory file, named by the call, and the request
// says so in `kTextBodyHeader` ("shared") with an empty body.
inline constexpr const char* kTextBodyHeader = "X-Sorvantide-Text-Body";

// The text argument's name and the other arguments of such a request; the reason when
// they are malformed (as for arguments_with_text).
struct TextArgumentRequest {
  std::string name;
  Json others;
};
std::variant<TextArgumentRequest, std::string> text_argument_request(const char* text_argument, const char* arguments);

// The reason a handed-over text cannot be taken (it is not UTF-8), read piece by piece.
std::optional<std::string> check_shared_text(const util::SealedText& text);

// Texts the page's extension handed over, kept until the request naming their call
// arrives. Only the latest few are kept: a text whose request never comes (the page went
// away) does not hold its memory for long.
class HandedTexts {
 public:
  static constexpr std::size_t kMostKept = 4;
  void keep(std::string call, std::shared_ptr<const util::SealedText> text);
  // The text handed over for `call`, which is then forgotten; null when there is none.
  std::shared_ptr<const util::SealedText> take(const std::string& call);

 private:
  std::deque<std::pair<std::string, std::shared_ptr<const util::SealedText>>> texts_;
};

// IPC requests received and not yet finalised: what the end-to-end suite watches to see
// that every request is let go once answered.
std::size_t live_ipc_requests();

}  // namespace sorvantide::host
