/*
 * Registers the page commands for the grammar server. The handlers read their arguments, call the
 * matching status, server or check function and wrap the answer as a CommandResult. Failures that
 * carry a text for the user leave as CommandFailure, whether they came back as a returned message
 * or as an LtCheckFailure. The handlers keep no state here beyond their copies of the service
 * functions.
 */
#include "languagetool/commands/languagetool_commands.hpp"

#include <system_error>

#include "languagetool/checks.hpp"
#include "languagetool/server.hpp"
#include "languagetool/status.hpp"

namespace sorvantide::languagetool {

// A batch item as the pages send it: both keys required, both text.
void from_json(const Json& json, LtSegmentItem& item) {
  // The JSON library finds this overload through LtSegmentItem's own namespace, so it cannot move
  // into the unnamed namespace below.
  item.id = json.at("id").get<std::string>();
  item.text = json.at("text").get<std::string>();
}

namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;
using lib::kMainLabel;

}  // namespace

void register_languagetool_commands(lib::CommandTable& table, LtCommandServices services) {
  // A copy of the function, not its result: `services` ends with this call, and the handlers ask
  // for the bases anew each time they run.
  auto bases = services.search_bases;
  table.add({"check_lt_status", CommandKind::Blocking, {kMainLabel}, [bases](const CommandArgs&, AppHandle&) {
               return CommandResult(collect_lt_status(bases()).to_json());
             }});
  table.add({"start_lt_server", CommandKind::Blocking, {kMainLabel}, [bases](const CommandArgs&, AppHandle&) {
               auto started = ensure_lt_server(bases());
               if (auto* message = std::get_if<std::string>(&started)) throw CommandFailure(*message);
               return CommandResult(std::get<LtStatus>(started).to_json());
             }});
  table.add({"stop_lt_server", CommandKind::Blocking, {kMainLabel}, [](const CommandArgs&, AppHandle&) {
               stop_managed_lt_server();
               // Nothing is read back from the stop, so true means that it returned, not that a
               // server had been running.
               return CommandResult(OrderedJson(true));
             }});
  table.add({"check_lt_text", CommandKind::Blocking, {kMainLabel}, [bases](const CommandArgs& args, AppHandle&) {
               const auto text = args.get<std::string>("text");
               const auto lang = args.get<std::string>("lang");
               const auto disabled = args.optional<std::string>("disabledCategories");
               try {
                 return CommandResult(lib::TextReply{check_lt_text(bases(), text, lang, disabled)});
               } catch (const LtCheckFailure& failure) {
                 throw CommandFailure(failure.what());
               }
             }});
  table.add({"check_lt_batch", CommandKind::Blocking, {kMainLabel}, [bases](const CommandArgs& args, AppHandle&) {
               const auto items = args.get<std::vector<LtSegmentItem>>("segments");
               const auto lang = args.get<std::string>("lang");
               const auto disabled = args.optional<std::string>("disabledCategories");
               try {
                 // Ids are echoed without a uniqueness check, so duplicates give duplicate
                 // entries, in request order. One failed item throws, and the answers already
                 // gathered are dropped with it.
                 OrderedJson list = OrderedJson::array();
                 for (auto& result : check_lt_batch(bases(), items, lang, disabled)) {
                   list.push_back(OrderedJson{{"id", std::move(result.id)}, {"response", std::move(result.response)}});
                 }
                 return CommandResult(std::move(list));
               } catch (const LtCheckFailure& failure) {
                 throw CommandFailure(failure.what());
               }
             }});
  table.add({"open_lt_extension_folder", CommandKind::Sync, {kMainLabel},
             [bases, show_in_folder = services.show_in_folder](const CommandArgs&, AppHandle&) {
               const auto root = find_lt_root(bases());
               std::error_code error;
               // An error from `exists` reads as a missing folder; create_directories then
               // overwrites `error`, so only its own outcome decides.
               if (!std::filesystem::exists(root, error)) {
                 std::filesystem::create_directories(root, error);
                 if (error) throw CommandFailure("创建扩展目录失败 " + root.string() + ": " + error.message());
               }
               // Tested because calling an empty std::function throws bad_function_call. It comes
               // after the creation, so the folder is there even when it cannot be shown.
               if (!show_in_folder) throw CommandFailure("无法打开目录 " + root.string() + ": no file manager");
               if (auto failure = show_in_folder(root.string(), "")) {
                 throw CommandFailure("无法打开目录 " + root.string() + ": " + *failure);
               }
               return CommandResult(OrderedJson(root.string()));
             }});
}

}  // namespace sorvantide::languagetool
