#pragma once
// Page commands of the whitelist store (main window):
//
//   load_qa_whitelist (sync) {origin, legacy: [Entry]} -> [Entry]
//     Takes the page's older list over once per origin and answers the stored list.
//   update_qa_whitelist (sync) {previous: [Entry], next: [Entry]} -> [Entry]
//     Applies what the page changed between the two lists to the stored list.
//   import_qa_whitelist (sync) {incoming: [Entry]} -> {entries, added, duplicates}
//   export_qa_whitelist (async) {} -> boolean
//     Asks for a file in a save dialog and writes the export file there; false when
//     the dialog was cancelled.
//
// Failures reject with a message text ("Invalid whitelist entries", "Invalid migration
// origin", the reader's or the system's error text).
#include <filesystem>
#include <functional>

#include "lib/command.hpp"
#include "qa_whitelist/store.hpp"

namespace sorvantide::qa_whitelist {

struct WhitelistServices {
  // Where the store lives; resolved anew by every command.
  std::function<std::filesystem::path()> folder = default_store_folder;
  StoreOptions store;
};

void register_whitelist_commands(lib::CommandTable& table, WhitelistServices services = {});

}  // namespace sorvantide::qa_whitelist
