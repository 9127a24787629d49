#include "termbase/commands.hpp"

#include <exception>

#include "termbase/converter_settings.hpp"
#include "util/cancel_registry.hpp"
#include "util/log.hpp"

namespace sorvantide::termbase {
namespace {

using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;

// The failure as the page receives it: the two the page acts on carry a code.
[[noreturn]] void fail_command(const TermbaseFailure& failure) {
  switch (failure.kind()) {
    case TermbaseFailure::Kind::Cancelled:
      throw CommandFailure::coded(lib::error_code::kCancelled, failure.what());
    case TermbaseFailure::Kind::ConverterNotFound:
      throw CommandFailure::coded(lib::error_code::kGlossaryConverterNotFound, failure.what());
    case TermbaseFailure::Kind::Plain:
      break;
  }
  throw CommandFailure(failure.what());
}

// Holds the import's entry in the process's registry for its whole run. One import at
// a time: a new one is refused while any runs, whatever its request id.
class RegisteredImport {
 public:
  RegisteredImport(util::CancelRegistry& registry, std::string request_id)
      : registry_(registry), id_(std::move(request_id)), flag_(registry_.begin_if_idle(id_)) {
    if (!flag_) throw CommandFailure("Another termbase import is in progress.");
  }
  ~RegisteredImport() { registry_.end(id_); }
  RegisteredImport(const RegisteredImport&) = delete;
  RegisteredImport& operator=(const RegisteredImport&) = delete;

  std::shared_ptr<std::atomic<bool>> flag() const { return flag_; }

 private:
  util::CancelRegistry& registry_;
  std::string id_;
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace

void register_termbase_commands(lib::CommandTable& table, TermbaseServices services) {
  auto registry = std::make_shared<util::CancelRegistry>();
  auto shared_services = std::make_shared<const TermbaseServices>(std::move(services));

  table.add({"import_sdltb",
             CommandKind::Blocking,
             {lib::kMainLabel},
             [registry, shared_services](const CommandArgs& args, lib::AppHandle& app) -> CommandResult {
               TermbaseImportRequest request;
               request.path = args.get<std::string>("path");
               request.source_language = args.get<std::string>("sourceLanguage");
               request.target_language = args.get<std::string>("targetLanguage");
               const auto request_id = args.get<std::string>("requestId");
               const lib::Channel channel = args.channel("progress");
               request.converter_path = args.optional<std::string>("converterPath");

               const RegisteredImport registered(*registry, request_id);
               const auto cancel = registered.flag();
               const ProgressSink progress = [&app, channel](const ImportProgress& step) {
                 app.send_channel_message(channel.window_label, channel.id, step.to_json());
               };
               try {
                 // The command runs on the blocking pool: it waits on files and processes for minutes.
                 return import_termbase(request, *cancel, progress, *shared_services).to_json();
               } catch (const TermbaseFailure& failure) {
                 fail_command(failure);
               } catch (const CommandFailure&) {
                 throw;
               } catch (const std::exception& error) {
                 // Anything else that went wrong inside the import: its own text.
                 throw CommandFailure(error.what());
               }
             }});

  table.add({"cancel_sdltb_import",
             CommandKind::Sync,
             {lib::kMainLabel},
             [registry](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               // Only an import in flight is cancelled; nothing is remembered for later.
               registry->cancel_running(args.get<std::string>("requestId"));
               return OrderedJson(nullptr);
             }});
}

void recover_converter_settings_at_start(lib::AppHandle& app) {
  app.executor().spawn_blocking([] {
    const auto local_app_data = converter_environment_from_system().local_app_data;
    if (!local_app_data) return;
    if (auto error = recover_converter_settings(*local_app_data)) {
      util::logger("sorvantide_termbase")->warn("{}", *error);
    }
  });
}

}  // namespace sorvantide::termbase
