#pragma once
// The glossary's commands: reading a spreadsheet glossary and exporting the term list as
// a workbook through the save dialog.
#include "lib/command.hpp"

namespace sorvantide::glossary {

void register_glossary_commands(lib::CommandTable& table);

}  // namespace sorvantide::glossary
