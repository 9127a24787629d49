/*
 * Builds the table by running both registration calls on it; the utility commands receive the
 * desktop services.
 */
#include "lib/commands.hpp"

#include "lib/startup.hpp"

namespace sorvantide::lib {

CommandTable build_command_table(DesktopServices desktop) {
  CommandTable table;
  register_window_commands(table);
  register_utility_commands(table, std::move(desktop));
  return table;
}

}  // namespace sorvantide::lib
