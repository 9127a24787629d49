/*
 * Adapts two page commands to the glossary library. The import turns a spreadsheet path into
 * parsed glossary JSON, while the export builds a workbook in memory, asks where to save it and
 * writes it there. Expected errors are rethrown as CommandFailure with their message kept, and no
 * state is held between calls.
 */
#include "glossary/commands/glossary_commands.hpp"

#include <chrono>

#include "glossary/spreadsheet_import.hpp"
#include "glossary/workbook_export.hpp"
#include "lib/app.hpp"
#include "util/atomic_file.hpp"

namespace sorvantide::glossary {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;
using lib::kMainLabel;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

CommandResult import_spreadsheet(const CommandArgs& args) {
  const auto path = args.get<std::string>("path");
  const auto file_id = args.get<std::string>("fileId");
  const auto name = args.optional<std::string>("name");
  const auto languages = args.optional<std::vector<std::string>>("languages").value_or(std::vector<std::string>{});
  if (path.empty()) args.reject("path", "the path is empty");
  if (file_id.empty()) args.reject("fileId", "the file id is empty");
  // An absent or empty name falls back to the last component of the path, so "lists/terms.csv" is
  // imported as "terms.csv".
  const std::string file_name = name && !name->empty() ? *name : std::filesystem::path(path).filename().string();
  try {
    return to_json(import_glossary_spreadsheet(path, file_name, file_id, now_ms(), {}, languages));
  } catch (const SpreadsheetError& error) {
    // Only SpreadsheetError is converted here; an exception of another type leaves this function
    // unchanged.
    throw CommandFailure(error.what());
  }
}

CommandResult export_workbook(const CommandArgs& args, AppHandle& app) {
  GlossaryWorkbook workbook;
  workbook.source_header = args.get<std::string>("sourceHeader");
  workbook.target_header = args.get<std::string>("targetHeader");
  workbook.rows = args.get<std::vector<GlossaryWorkbookRow>>("rows");
  std::string bytes;
  try {
    // Building comes before the dialog, so a workbook that cannot be built fails before the user
    // is asked for a path and before a file is touched.
    bytes = build_glossary_workbook(workbook);
  } catch (const std::exception& error) {
    throw CommandFailure(error.what());
  }
  lib::SaveDialogRequest request;
  request.window_label = args.window_label();
  request.proposed_name = "Glossary.xlsx";
  request.filters = {{"Excel Workbook", {"xlsx"}}};
  const auto chosen = app.choose_save_path(request);
  // No chosen path is an ordinary outcome, not a failure: the page gets JSON null here and the
  // path string after a successful write.
  if (!chosen) return OrderedJson(nullptr);
  if (auto failure = util::write_file_atomically(*chosen, bytes)) throw CommandFailure(*failure);
  return OrderedJson(*chosen);
}

}  // namespace

void register_glossary_commands(lib::CommandTable& table) {
  table.add({"import_glossary_spreadsheet", CommandKind::Async, {kMainLabel},
             [](const CommandArgs& args, AppHandle&) { return import_spreadsheet(args); }});
  table.add({"export_glossary_workbook", CommandKind::Blocking, {kMainLabel},
             [](const CommandArgs& args, AppHandle& app) { return export_workbook(args, app); }});
}

}  // namespace sorvantide::glossary
