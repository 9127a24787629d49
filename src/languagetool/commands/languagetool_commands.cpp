#include "languagetool/commands/languagetool_commands.hpp"

#include <system_error>

#include "languagetool/checks.hpp"
#include "languagetool/server.hpp"
#include "languagetool/status.hpp"

namespace sorvantide::languagetool {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;

std::vector<LtSegmentItem> segment_items(const Json& list) {
  std::vector<LtSegmentItem> items;
  items.reserve(list.size());
  for (const auto& item : list) items.push_back({item.at("id").get<std::string>(), item.at("text").get<std::string>()});
  return items;
}

void validate_segment_item(const Json& item) {
  for (const char* key : {"id", "text"}) {
    auto found = item.find(key);
    if (found == item.end() || !found->is_string()) {
      throw std::invalid_argument(std::string("each segment needs the text `") + key + "`");
    }
  }
}

}  // namespace

void register_languagetool_commands(lib::CommandTable& table, LtCommandServices services) {
  auto bases = services.search_bases;
  table.add({"check_lt_status", CommandKind::Async, [bases](const CommandArgs&, AppHandle&) {
               return CommandResult(collect_lt_status(bases()).to_json());
             }});
  table.add({"start_lt_server", CommandKind::Async, [bases](const CommandArgs&, AppHandle&) {
               auto started = ensure_lt_server(bases());
               if (auto* message = std::get_if<std::string>(&started)) throw CommandFailure(*message);
               return CommandResult(std::get<LtStatus>(started).to_json());
             }});
  table.add({"stop_lt_server", CommandKind::Async, [](const CommandArgs&, AppHandle&) {
               stop_managed_lt_server();
               return CommandResult(OrderedJson(true));
             }});
  table.add({"check_lt_text", CommandKind::Async, [bases](const CommandArgs& args, AppHandle&) {
               const std::string text = args.text("text");
               const std::string lang = args.text("lang");
               const auto disabled = args.optional_text("disabledCategories");
               try {
                 return CommandResult(lib::TextReply{check_lt_text(bases(), text, lang, disabled)});
               } catch (const LtCheckFailure& failure) {
                 throw CommandFailure(failure.what());
               }
             }});
  table.add({"check_lt_batch", CommandKind::Async, [bases](const CommandArgs& args, AppHandle&) {
               const auto items = segment_items(args.record_list("segments", validate_segment_item));
               const std::string lang = args.text("lang");
               const auto disabled = args.optional_text("disabledCategories");
               try {
                 OrderedJson list = OrderedJson::array();
                 for (auto& result : check_lt_batch(bases(), items, lang, disabled)) {
                   list.push_back(OrderedJson{{"id", std::move(result.id)}, {"response", std::move(result.response)}});
                 }
                 return CommandResult(std::move(list));
               } catch (const LtCheckFailure& failure) {
                 throw CommandFailure(failure.what());
               }
             }});
  table.add({"open_lt_extension_folder", CommandKind::Sync,
             [bases, open_folder = services.open_folder](const CommandArgs&, AppHandle&) {
               const auto root = find_lt_root(bases());
               std::error_code error;
               if (!std::filesystem::exists(root, error)) {
                 std::filesystem::create_directories(root, error);
                 if (error) throw CommandFailure("创建扩展目录失败 " + root.string() + ": " + error.message());
               }
               if (!open_folder) throw CommandFailure("无法打开目录 " + root.string() + ": no file manager");
               if (auto failure = open_folder(root)) throw CommandFailure("无法打开目录 " + root.string() + ": " + *failure);
               return CommandResult(OrderedJson(root.string()));
             }});
}

}  // namespace sorvantide::languagetool
