/*
 * Turns the headers, address and body of an IPC request into checked values, and holds texts that
 * arrive ahead of their request. A text argument takes one of two routes, both starting in
 * text_argument_request: arguments_with_text moves a raw body into the argument object, while a
 * shared text is put in with HandedTexts::keep, fetched with take and checked by
 * check_shared_text. Malformed input comes back as nullopt, 0 or a reason in words, depending on
 * the function.
 */
#include "host/ipc_request.hpp"

#include <algorithm>

#include "util/json.hpp"
#include "util/utf8.hpp"

namespace sorvantide::host {
namespace {

// -1 marks a character that is no hex digit, so callers must test the sign before combining two
// digits.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_call_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::optional<std::string> percent_decoded(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" is refused, while "%41" passes with i + 2 = 2
    // below the size of 3.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%7C" gives 7 * 16 + 12 = 124, the byte for '|'.
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> command_name_from_uri(std::string_view uri) {
  constexpr std::string_view kPrefix = "sorvantide-ipc://localhost/";
  if (uri.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view encoded = uri.substr(kPrefix.size());
  // Cut before decoding, so an escaped "%3F" stays part of the name while a bare '?' ends it.
  if (const auto end = encoded.find_first_of("?#"); end != std::string_view::npos) encoded = encoded.substr(0, end);
  std::string name;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '/') return std::nullopt;
    if (c != '%') {
      name.push_back(c);
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = hex_value(encoded[i + 1]);
    const int low = hex_value(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> call_name_from_header(const char* value) {
  constexpr std::size_t kMaxLength = 64;
  if (value == nullptr) return std::nullopt;
  const std::string_view name(value);
  if (name.empty() || name.size() > kMaxLength) return std::nullopt;
  for (const char c : name) {
    if (!is_call_name_char(c)) return std::nullopt;
  }
  return std::string(name);
}

std::size_t declared_length(const char* value) {
  if (value == nullptr) return 0;
  const std::string_view digits(value);
  // Fifteen digits stay below 10^15, so the sum below cannot overflow a 64-bit size_t.
  if (digits.empty() || digits.size() > 15) return 0;
  std::size_t length = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

std::variant<TextArgumentRequest, std::string> text_argument_request(const char* text_argument, const char* arguments) {
  auto name = call_name_from_header(text_argument);
  if (!name) return std::string("the text argument's name is malformed");
  const auto decoded = percent_decoded(arguments != nullptr ? arguments : "");
  if (!decoded) return std::string("the other arguments are not percent-encoded");
  // No other arguments means an empty object; text that fails to parse becomes a discarded value,
  // so the next check refuses it along with arrays and plain values.
  Json args = decoded->empty() ? Json::object()
                               : util::parse_json_or_nothing(*decoded).value_or(Json(Json::value_t::discarded));
  if (args.is_discarded() || !args.is_object()) return std::string("the other arguments must be a JSON object");
  // Refused here because storing the text under this key would otherwise replace the argument
  // already there.
  if (args.contains(*name)) return "the argument " + *name + " is given twice";
  return TextArgumentRequest{std::move(*name), std::move(args)};
}

std::variant<Json, std::string> arguments_with_text(const char* text_argument, const char* arguments,
                                                    std::string&& body) {
  auto made = text_argument_request(text_argument, arguments);
  if (auto* error = std::get_if<std::string>(&made)) return std::move(*error);
  auto& request = std::get<TextArgumentRequest>(made);
  // The length itself is not used: an empty result is what marks the body as invalid, and this
  // must run before the body is moved away.
  if (!util::utf16_length(body)) return "the argument " + request.name + " is not UTF-8 text";
  request.others[request.name] = Json(std::move(body));
  return std::move(request.others);
}

std::optional<std::string> check_shared_text(const util::SealedText& text) {
  constexpr std::size_t kPiece = 4 * 1024 * 1024;
  util::Utf8Stream utf8;
  // A character may straddle two 4 MiB pieces, so one stream sees them all in order.
  const auto read = text.read_in_pieces(kPiece, [&utf8](std::string_view piece) -> std::optional<std::string> {
    if (!utf8.feed(piece)) return "not UTF-8 text";
    return std::nullopt;
  });
  if (read) return read;
  // Catches a text that stops in the middle of a character, which no single piece can reveal.
  if (!utf8.finish()) return "not UTF-8 text";
  return std::nullopt;
}

void HandedTexts::keep(std::string call, std::shared_ptr<const util::SealedText> text) {
  // A repeated call name replaces its earlier text and counts as the newest; with four others
  // kept, a fifth pushes out the oldest.
  std::erase_if(texts_, [&call](const auto& kept) { return kept.first == call; });
  texts_.emplace_back(std::move(call), std::move(text));
  while (texts_.size() > kMostKept) texts_.pop_front();
}

std::shared_ptr<const util::SealedText> HandedTexts::take(const std::string& call) {
  const auto found = std::find_if(texts_.begin(), texts_.end(), [&call](const auto& kept) { return kept.first == call; });
  if (found == texts_.end()) return nullptr;
  // Moved out first, since erasing destroys the entry and its hold on the text.
  auto text = std::move(found->second);
  texts_.erase(found);
  return text;
}

}  // namespace sorvantide::host
