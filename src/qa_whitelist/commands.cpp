/*
 * Connects the page's whitelist commands to the store. A handler reads what it needs from the
 * call, opens a store for that one command through run_on_store and answers with JSON, so no list
 * is cached here between commands. The registered handlers share a single read-only
 * WhitelistServices object.
 */
#include "qa_whitelist/commands.hpp"

#include <memory>

#include "util/atomic_file.hpp"

namespace sorvantide::qa_whitelist {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;

// Opening the store lies inside the try block too, so a StoreError from the constructor reaches
// the page as a CommandFailure just like one from the operation. Exceptions of other types pass
// through unchanged.
template <typename Operation>
CommandResult run_on_store(const WhitelistServices& services, Operation operation) {
  try {
    WhitelistStore store(services.folder(), services.store);
    return operation(store);
  } catch (const StoreError& error) {
    throw CommandFailure(error.what());
  }
}

CommandResult load(const CommandArgs& args, const WhitelistServices& services) {
  // Arguments are converted before the store is opened, so a malformed call fails without touching
  // it.
  const auto origin = args.get<std::string>("origin");
  const auto legacy = args.get<std::vector<Entry>>("legacy");
  return run_on_store(services, [&](WhitelistStore& store) {
    return CommandResult(entries_to_json(store.load(origin, legacy)));
  });
}

CommandResult update(const CommandArgs& args, const WhitelistServices& services) {
  const auto previous = args.get<std::vector<Entry>>("previous");
  const auto next = args.get<std::vector<Entry>>("next");
  return run_on_store(services, [&](WhitelistStore& store) {
    return CommandResult(entries_to_json(store.update(previous, next)));
  });
}

CommandResult import_entries(const CommandArgs& args, const WhitelistServices& services) {
  const auto incoming = args.get<std::vector<Entry>>("incoming");
  return run_on_store(services, [&](WhitelistStore& store) {
    const ImportOutcome outcome = store.import_entries(incoming);
    OrderedJson reply;
    reply["entries"] = entries_to_json(outcome.entries);
    reply["added"] = outcome.added;
    reply["duplicates"] = outcome.duplicates;
    return CommandResult(std::move(reply));
  });
}

CommandResult export_entries(const CommandArgs& args, AppHandle& app, const WhitelistServices& services) {
  lib::SaveDialogRequest request;
  request.window_label = args.window_label();
  request.title = "Export whitelist";
  request.proposed_name = "Sorvantide-whitelist.json";
  request.filters = {{"JSON files", {"json"}}};
  // The dialog is answered before the lock is taken: an open dialog never holds it.
  const auto target = app.choose_save_path(request);
  if (!target) return OrderedJson(false);
  return run_on_store(services, [&](WhitelistStore& store) {
    // The entries are read after the dialog has closed, so changes made while it was open are part
    // of the export.
    const std::string text = serialize_export(store.entries());
    // Thrown as a StoreError so that run_on_store passes the system's text on to the page.
    if (auto error = util::write_file_atomically(*target, text)) throw StoreError(*error);
    return CommandResult(OrderedJson(true));
  });
}

}  // namespace

void register_whitelist_commands(lib::CommandTable& table, WhitelistServices services) {
  // Each handler holds a shared pointer to the services, so they live as long as any handler does,
  // beyond the end of this function.
  auto shared = std::make_shared<const WhitelistServices>(std::move(services));
  table.add({"load_qa_whitelist", CommandKind::Sync, {lib::kMainLabel},
             [shared](const CommandArgs& args, AppHandle&) { return load(args, *shared); }});
  table.add({"update_qa_whitelist", CommandKind::Sync, {lib::kMainLabel},
             [shared](const CommandArgs& args, AppHandle&) { return update(args, *shared); }});
  table.add({"import_qa_whitelist", CommandKind::Sync, {lib::kMainLabel},
             [shared](const CommandArgs& args, AppHandle&) { return import_entries(args, *shared); }});
  // Blocking, unlike the others, because the handler waits for the user to answer the save dialog.
  table.add({"export_qa_whitelist", CommandKind::Blocking, {lib::kMainLabel},
             [shared](const CommandArgs& args, AppHandle& app) { return export_entries(args, app, *shared); }});
}

}  // namespace sorvantide::qa_whitelist
