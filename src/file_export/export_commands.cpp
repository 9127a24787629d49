/*
 * Turns page requests into calls on the report and export functions and turns their outcomes back
 * into replies. Each handler reads its named arguments, does the work, then either throws
 * CommandFailure with the error text or answers with JSON: a path, or null where there is no path
 * to give. The handlers keep no state between calls; the folder-opening callback is supplied at
 * registration and lives in the table entry that uses it.
 */
#include "file_export/export_commands.hpp"

#include <filesystem>

#include "file_export/report_files.hpp"

namespace sorvantide::file_export {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;
using lib::kMainLabel;

CommandResult save_report(const CommandArgs& args) {
  const auto source = args.get<std::string>("sourceFilePath");
  const auto name = args.get<std::string>("fileName");
  // The pages hand the report over as a memory file (or, without their web extension, as
  // the request's text); a list of byte values is taken too, checked whole before
  // anything is written. Either text is written as it is, never copied whole.
  SaveReportOutcome outcome;
  if (auto file = args.text_file("contents")) {
    outcome = save_report_file(source, name, *file);
  } else if (const Json& given = args.value("contents"); given.is_string()) {
    // The view borrows the JSON string, which outlives the call, so even a very large report is
    // not duplicated here.
    outcome = save_report_file(source, name, std::string_view(given.get_ref<const std::string&>()));
  } else {
    outcome = save_report_file(source, name, args.get<std::vector<std::uint8_t>>("contents"));
  }
  if (auto* failure = std::get_if<ExportFailure>(&outcome)) throw CommandFailure(failure->message);
  return OrderedJson(std::get<SavedReport>(outcome).path);
}

CommandResult open_folder(const CommandArgs& args, const ShowInFolder& show) {
  const auto file_path = args.get<std::string>("filePath");
  auto parent = export_parent_folder(file_path);
  if (auto* failure = std::get_if<ExportFailure>(&parent)) throw CommandFailure(failure->message);
  std::error_code ignored;
  // A relative "out/QA.html" with working directory /work becomes folder /work/out and item
  // /work/out/QA.html. The error_code overload reports failure without throwing a filesystem
  // exception past the command's own error handling.
  const auto folder = std::filesystem::absolute(std::get<std::filesystem::path>(parent), ignored);
  const auto item = std::filesystem::absolute(file_path, ignored);
  if (auto error = show(folder.string(), item.string())) {
    throw CommandFailure("Failed to open " + folder.string() + ": " + *error);
  }
  return OrderedJson(nullptr);
}

CommandResult save_export(const CommandArgs& args, AppHandle& app) {
  const auto default_name = args.get<std::string>("defaultFileName");
  const auto contents = args.get<std::string>("contents");
  lib::SaveDialogRequest request;
  request.window_label = args.window_label();
  request.proposed_name = default_export_name(default_name);
  request.filters = {{"SDLXLIFF files", {"sdlxliff"}}};
  const auto chosen = app.choose_save_path(request);
  // Cancelling is a normal answer, not a failure, and nothing has been written by then.
  if (!chosen) return OrderedJson(nullptr);
  if (auto failure = write_export_file(*chosen, contents)) throw CommandFailure(*failure);
  return OrderedJson(*chosen);
}

}  // namespace

void register_export_commands(lib::CommandTable& table, ShowInFolder show_in_folder) {
  table.add({"save_report_file", CommandKind::Sync, {kMainLabel},
             [](const CommandArgs& args, AppHandle&) { return save_report(args); }});
  // The callback is moved into the lambda because the handler runs after this function has
  // returned.
  table.add({"open_export_folder", CommandKind::Sync, {kMainLabel},
             [show = std::move(show_in_folder)](const CommandArgs& args, AppHandle&) { return open_folder(args, show); }});
  table.add({"save_export_file", CommandKind::Blocking, {kMainLabel},
             [](const CommandArgs& args, AppHandle& app) { return save_export(args, app); }});
}

}  // namespace sorvantide::file_export
