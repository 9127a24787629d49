#pragma once
// The termbase import's commands: import_sdltb (one import at a time, progress over the
// page's channel) and cancel_sdltb_import.
#include "lib/command.hpp"
#include "termbase/import_termbase.hpp"

namespace sorvantide::termbase {

void register_termbase_commands(lib::CommandTable& table, TermbaseServices services = default_termbase_services());

// At start: puts back Glossary Converter settings that an import which never finished
// (the application ended in the middle) left changed. Runs on the blocking pool.
void recover_converter_settings_at_start(lib::AppHandle& app);

}  // namespace sorvantide::termbase
