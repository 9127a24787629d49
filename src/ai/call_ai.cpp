/*
 * Reads an AI request from JSON, checks it, sends it in the shape its provider expects and returns
 * the text of the answer. call_ai resolves the key and runs the attempts; each attempt builds a
 * body, exchanges it over HTTP and reads either text or an error out of the reply. Transport and
 * provider errors travel as values until call_ai throws the last one as a CommandFailure. Their
 * retryable flag, together with the attempt count, decides whether the loop goes on.
 */
#include "ai/call_ai.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <variant>

#include "ai/ai_client.hpp"
#include "ai/forwarding.hpp"
#include "ai/providers.hpp"
#include "util/json.hpp"

namespace sorvantide::ai {
namespace {

using Attempt = std::variant<std::string, lib::CommandError>;

// What one request of an attempt sends.
struct Outgoing {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Kept as JSON until it is sent, so that attempt can drop one setting and send the rest
  // unchanged.
  OrderedJson body;
};

OrderedJson user_messages(const std::string& prompt) {
  return OrderedJson::array({OrderedJson{{"role", "user"}, {"content", prompt}}});
}

// Takes a copy of the name to lower its case, then looks for the marks anywhere in it:
// "gemini-2.5-flash" and "X-Thinking" match, "gemini-2.0-flash" does not. The unsigned char
// parameter matters because tolower is undefined for negative values.
bool wants_no_thinking(std::string model) {
  std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return std::tolower(c); });
  return model.find("2.5") != std::string::npos || model.find("3.") != std::string::npos ||
         model.find("thinking") != std::string::npos;
}

Outgoing build_request(const AiRequest& request, const std::string& key) {
  Outgoing out;
  const std::string& provider = request.provider;
  // Gemini returns early because its JSON mode sits inside generationConfig; the response_format
  // set at the end is for the chat-style bodies only.
  if (provider == "gemini") {
    out.url = gemini_generate_url(request.model);
    out.headers = {{"x-goog-api-key", key}};
    OrderedJson config{{"maxOutputTokens", kMaxOutputTokens}};
    if (request.json_mode) config["responseMimeType"] = "application/json";
    if (wants_no_thinking(request.model)) config["thinkingConfig"] = OrderedJson{{"thinkingBudget", 0}};
    out.body = OrderedJson{{"contents", OrderedJson::array({OrderedJson{
                                            {"parts", OrderedJson::array({OrderedJson{{"text", request.prompt}}})}}})},
                           {"generationConfig", std::move(config)}};
    return out;
  }
  // For Azure the model goes into the address and not into the body, and the same key is sent
  // under two header names.
  if (provider == "azure") {
    out.url = azure_chat_url(request.base_url, request.model, request.api_version);
    out.headers = {{"api-key", key}, {"Ocp-Apim-Subscription-Key", key}};
    out.body = OrderedJson{{"messages", user_messages(request.prompt)}, {"temperature", 0.1},
                           {"max_tokens", kMaxOutputTokens}};
  } else {
    out.url = provider == "deepseek" ? deepseek_chat_url(request.base_url)
                                     : compatible_chat_url(provider, request.base_url);
    out.headers = {{"Authorization", "Bearer " + key}};
    out.body = OrderedJson{{"model", request.model}, {"messages", user_messages(request.prompt)}};
    if (provider == "deepseek") out.body["thinking"] = OrderedJson{{"type", "disabled"}};
    out.body["max_tokens"] = kMaxOutputTokens;
  }
  if (request.json_mode) out.body["response_format"] = OrderedJson{{"type", "json_object"}};
  return out;
}

const char* empty_answer_message(std::string_view provider) {
  if (provider == "azure") return "Azure OpenAI returned no text response.";
  if (provider == "deepseek") return "DeepSeek returned no text response.";
  if (provider == "gemini") return "Gemini returned no text. The prompt may have been blocked.";
  return "The provider returned no text response.";
}

// Gives null for an absent key and for a value that is not an object, so the readers below can
// walk a reply of any shape without an exception. A key holding JSON null still gives a pointer.
// The pointer refers into the value and lasts only as long as it does.
const Json* member(const Json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// Reads the first choice only. Any unexpected shape gives an empty string, which read_answer
// reports as empty_provider_response.
std::string chat_answer_text(const Json& body) {
  const Json* choices = member(body, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return "";
  const Json* message = member((*choices)[0], "message");
  const Json* content = message == nullptr ? nullptr : member(*message, "content");
  return content != nullptr && content->is_string() ? content->get<std::string>() : "";
}

// Joins the text of every part of the first candidate and skips parts without a string: "Hel", a
// part with no text, then "lo" gives "Hello".
std::string gemini_answer_text(const Json& body) {
  const Json* candidates = member(body, "candidates");
  if (candidates == nullptr || !candidates->is_array() || candidates->empty()) return "";
  const Json* content = member((*candidates)[0], "content");
  const Json* parts = content == nullptr ? nullptr : member(*content, "parts");
  if (parts == nullptr || !parts->is_array()) return "";
  std::string text;
  for (const Json& part : *parts) {
    if (const Json* piece = member(part, "text"); piece != nullptr && piece->is_string()) {
      text += piece->get_ref<const std::string&>();
    }
  }
  return text;
}

// Tries error.message, then a top-level message, then a fixed sentence. An error that is a bare
// string has no members, so it falls through to the later steps.
std::string provider_error_message(const Json& body) {
  if (const Json* error = member(body, "error")) {
    if (const Json* message = member(*error, "message"); message != nullptr && message->is_string()) {
      return message->get<std::string>();
    }
  }
  if (const Json* message = member(body, "message"); message != nullptr && message->is_string()) {
    return message->get<std::string>();
  }
  return "AI provider returned an error.";
}

struct Answer {
  long status = 0;
  Json body;
};

// Sends one request and decodes its body as JSON whatever the status.
std::variant<Answer, lib::CommandError> exchange(util::HttpClient& client, const Outgoing& out) {
  util::HttpRequest http{.method = "POST", .url = out.url, .headers = out.headers};
  // Added to the request's own copy of the headers, so sending the same Outgoing a second time
  // does not repeat it.
  http.headers.emplace_back("Content-Type", "application/json");
  http.body = out.body.dump();
  http.max_body_bytes = kMaxAnswerBytes;
  auto result = client.send(http);
  if (auto* error = std::get_if<util::HttpError>(&result)) return from_transport_failure(*error, out.url);
  auto& response = std::get<util::HttpResponse>(result);
  try {
    return Answer{response.status, util::parse_json(response.body)};
  } catch (const Json::exception& error) {
    // The closing true marks the failure as one after the headers, which from_transport_failure
    // makes not retryable.
    const util::HttpError decoding{util::HttpErrorKind::Other,
                                   "error decoding response body: " + lib::detail::describe_json_error(error), true};
    return from_transport_failure(decoding, out.url);
  }
}

bool retryable_status(long status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

Attempt read_answer(const AiRequest& request, const Answer& answer) {
  if (answer.status >= 200 && answer.status <= 299) {
    // Some gateways answer 200 with the provider's error: its message is the reason, and
    // its own code decides whether another attempt may pass.
    if (const Json* error = member(answer.body, "error"); error != nullptr && !error->is_null()) {
      const Json* code = member(*error, "code");
      // A 200 reply with error.code 429 is retryable although the error reports status 200; a code
      // given as the string "429" is not an integer and ends the call.
      const bool retryable = code != nullptr && code->is_number_integer() && retryable_status(code->get<long>());
      return lib::CommandError{"provider_error", provider_error_message(answer.body), static_cast<int>(answer.status),
                               retryable};
    }
    std::string text = request.provider == "gemini" ? gemini_answer_text(answer.body) : chat_answer_text(answer.body);
    if (text.empty()) {
      return lib::CommandError{"empty_provider_response", empty_answer_message(request.provider), std::nullopt, false};
    }
    return text;
  }
  return lib::CommandError{"provider_error", provider_error_message(answer.body), static_cast<int>(answer.status),
                           retryable_status(answer.status)};
}

Attempt attempt(util::HttpClient& client, const AiRequest& request, const std::string& key) {
  Outgoing out = build_request(request, key);
  auto first = exchange(client, out);
  if (auto* error = std::get_if<lib::CommandError>(&first)) return *error;
  const Answer& answer = std::get<Answer>(first);
  // Models that refuse a thinking budget of 0 answer 400: the same attempt asks once more
  // without it, and that second answer counts alone.
  if (request.provider == "gemini" && answer.status == 400 && out.body["generationConfig"].contains("thinkingConfig")) {
    out.body["generationConfig"].erase("thinkingConfig");
    auto second = exchange(client, out);
    if (auto* error = std::get_if<lib::CommandError>(&second)) return *error;
    return read_answer(request, std::get<Answer>(second));
  }
  return read_answer(request, answer);
}

[[noreturn]] void invalid(const std::string& reason) { throw std::invalid_argument(reason); }

template <typename T>
T field(const Json& value, const char* name) {
  try {
    return lib::detail::decode_json<T>(value);
  } catch (const std::exception& error) {
    invalid("field `" + std::string(name) + "` of struct AiRequest: " + lib::detail::describe_json_error(error));
  }
}

}  // namespace

// Accepts an array of exactly six values in the order of kFields, or an object with those names,
// whose other keys are ignored. An object's required fields are all looked up before anything is
// decoded, so a missing prompt is reported ahead of a provider of the wrong type.
void from_json(const Json& json, AiRequest& request) {
  static constexpr const char* kFields[] = {"provider", "model", "prompt", "baseUrl", "jsonMode", "apiVersion"};
  std::array<const Json*, 6> values{};
  // Static, so the pointers stored in values for absent fields stay valid.
  static const Json kNull = nullptr;
  if (json.is_array()) {
    if (json.size() != 6) {
      invalid("invalid length " + std::to_string(json.size()) + ", expected struct AiRequest with 6 elements");
    }
    for (std::size_t i = 0; i < 6; ++i) values[i] = &json[i];
  } else if (json.is_object()) {
    for (std::size_t i = 0; i < 6; ++i) {
      const auto found = json.find(kFields[i]);
      // Positions 3 and 5 are baseUrl and apiVersion. An object may leave them out, which reads as
      // null; an array still has to hold a null in their place.
      const bool optional = i == 3 || i == 5;
      if (found == json.end()) {
        if (!optional) invalid(std::string("missing field `") + kFields[i] + "` of struct AiRequest");
        values[i] = &kNull;
      } else {
        values[i] = &*found;
      }
    }
  } else {
    invalid(std::string("invalid type: ") + json.type_name() + ", expected struct AiRequest");
  }
  request.provider = field<std::string>(*values[0], kFields[0]);
  request.model = field<std::string>(*values[1], kFields[1]);
  request.prompt = field<std::string>(*values[2], kFields[2]);
  request.base_url = field<std::optional<std::string>>(*values[3], kFields[3]);
  request.json_mode = field<bool>(*values[4], kFields[4]);
  request.api_version = field<std::optional<std::string>>(*values[5], kFields[5]);
}

std::string call_ai(const AiServices& services, const AiRequest& request) {
  // The request is checked before the key is looked up and the client is asked for, so a bad one
  // fails without any network work.
  validate_provider(request.provider);
  validate_model(request.provider, request.model);
  if (is_blank(request.prompt)) fail("invalid_prompt", "Prompt must not be empty.");
  if (request.prompt.size() > kMaxPromptBytes) {
    fail("prompt_too_large", "Prompt is larger than the 10 MB desktop safety limit.");
  }
  const std::string key = resolve_api_key(*services.credentials, request.provider);
  const auto client = services.client();

  // Has no end condition: the loop leaves by returning text or by throwing.
  for (int n = 0;; ++n) {
    Attempt result = attempt(*client, request, key);
    if (auto* text = std::get_if<std::string>(&result)) return std::move(*text);
    auto& failure = std::get<lib::CommandError>(result);
    // n counts from 0, so n + 1 is the number of attempts made. With a limit of 3, failures at n =
    // 0 and n = 1 may be followed by a wait, and one at n = 2 is thrown at once.
    if (!failure.retryable || n + 1 >= kCallAttempts) throw lib::CommandFailure(std::move(failure));
    // The wait doubles each time: one, two, then four times kFirstRetryWait for n = 0, 1, 2.
    services.wait(kFirstRetryWait * (1 << n));
  }
}

}  // namespace sorvantide::ai
