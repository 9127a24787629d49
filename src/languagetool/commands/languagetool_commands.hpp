#pragma once
// The grammar-check service's page commands:
//   check_lt_status (async) -> LtStatus
//   start_lt_server (async) -> LtStatus, or the start's message
//   stop_lt_server (async) -> true (stops only the server this process started)
//   check_lt_text (async) {text, lang, disabledCategories?} -> the server's answer text
//   check_lt_batch (async) {segments: [{id, text}], lang, disabledCategories?} -> [{id, response}]
//   open_lt_extension_folder (sync) -> the engine root, created when missing, shown in the file manager
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "languagetool/discovery.hpp"
#include "lib/command.hpp"

namespace sorvantide::languagetool {

struct LtCommandServices {
  // Where the engine is looked for; the process's own folders unless a test says otherwise.
  std::function<LtSearchBases()> search_bases = &LtSearchBases::from_environment;
  // Shows a folder (selecting an item in it, none here) in the desktop's file manager;
  // an error text on failure.
  std::function<std::optional<std::string>(const std::string& folder, const std::string& item)> show_in_folder;
};

void register_languagetool_commands(lib::CommandTable& table, LtCommandServices services);

}  // namespace sorvantide::languagetool
