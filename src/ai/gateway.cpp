/*
 * Registers the commands through which the pages reach the AI providers, and translates their
 * arguments into AiRequest and ForwardRequest. The forwarding and cancel handlers share one
 * registry keyed by requestId, which is how a cancel finds the request it is meant for. The
 * handlers hold the services and the registry by shared pointer, so both live as long as the
 * registered commands.
 */
#include "ai/gateway.hpp"

#include <thread>

#include "ai/ai_client.hpp"
#include "ai/call_ai.hpp"
#include "ai/forwarding.hpp"
#include "util/cancel_registry.hpp"

namespace sorvantide::ai {
namespace {

using lib::CommandArgs, lib::CommandKind, lib::CommandResult;

ForwardKind kind_arg(const CommandArgs& args) {
  const auto kind = args.get<std::string>("kind");
  if (kind == "review") return ForwardKind::Review;
  if (kind == "verifier") return ForwardKind::Verifier;
  if (kind == "models") return ForwardKind::Models;
  // No return follows, so this function relies on reject throwing; the same holds for
  // models_source_arg.
  args.reject("kind", "expected \"review\", \"verifier\" or \"models\", got \"" + kind + "\"");
}

std::optional<ModelsSource> models_source_arg(const CommandArgs& args) {
  const auto source = args.optional<std::string>("modelsSource");
  // An absent source is accepted here because chat requests have none; models_request refuses it
  // when a model list is asked for.
  if (!source) return std::nullopt;
  if (*source == "custom") return ModelsSource::Custom;
  if (*source == "gemini") return ModelsSource::Gemini;
  if (*source == "openrouter") return ModelsSource::OpenRouter;
  args.reject("modelsSource", "expected \"custom\", \"gemini\" or \"openrouter\", got \"" + *source + "\"");
}

}  // namespace

AiServices default_ai_services(std::shared_ptr<platform::CredentialStore> credentials) {
  // The client is passed as a function and is fetched anew for each forwarded request. The wait
  // blocks the thread that runs the command.
  return AiServices{std::move(credentials), shared_ai_client,
                    [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }};
}

void register_gateway_commands(lib::CommandTable& table, AiServices services) {
  auto requests = std::make_shared<util::CancelRegistry>();
  auto shared = std::make_shared<const AiServices>(std::move(services));
  // call_ai takes no requestId and never touches the registry, so cancel_ai_request cannot stop
  // it.
  table.add({"call_ai", CommandKind::Blocking, {lib::kMainLabel},
             [shared](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto request = args.get<AiRequest>("request");
               return OrderedJson(call_ai(*shared, request));
             }});
  table.add({"forward_ai_request", CommandKind::Blocking, {lib::kMainLabel},
             [shared, requests](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto request_id = args.get<std::string>("requestId");
               ForwardRequest request;
               request.provider = args.get<std::string>("provider");
               request.model = args.get<std::string>("model");
               request.base_url = args.optional<std::string>("baseUrl");
               request.api_version = args.optional<std::string>("apiVersion");
               request.kind = kind_arg(args);
               request.models_source = models_source_arg(args);
               request.body = args.optional<std::string>("body");
               // Opened after all arguments are read, and alive until forward_request has
               // returned, which keeps the flag's pointer valid during the send.
               const util::CancelScope scope(*requests, request_id);
               return forward_request(*shared, request, scope.flag());
             }});
  table.add({"cancel_ai_request", CommandKind::Sync, {lib::kMainLabel},
             [requests](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               requests->cancel(args.get<std::string>("requestId"));
               // The answer is null whether or not a request with that id was running.
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::ai
