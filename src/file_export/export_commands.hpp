#pragma once
// Page commands that put exported files on disk and show them:
//
//   save_report_file (sync) {sourceFilePath, fileName, contents: text, handed-over text or byte list} -> path
//     Writes a finished report next to the reviewed file, never over an existing file
//     (QA.html, then QA_1.html, QA_2.html … up to QA_9999.html), through a temporary
//     file that takes the name only once it is complete.
//   open_export_folder (sync) {filePath} -> null
//     Opens the folder of an exported file in the file manager (with the file selected
//     where the file manager can do that).
//   save_export_file (async) {defaultFileName, contents: text} -> path | null
//     Asks for a place with the save dialog (null when cancelled) and replaces the chosen
//     file through a temporary sibling, so a failed write leaves the old file whole.
#include <functional>
#include <string>

#include "lib/command.hpp"

namespace sorvantide::file_export {

// Shows a folder in the desktop's file manager, selecting `item` where possible; an
// error text when nothing could be started.
using ShowInFolder = std::function<lib::MaybeError(const std::string& folder, const std::string& item)>;

void register_export_commands(lib::CommandTable& table, ShowInFolder show_in_folder);

}  // namespace sorvantide::file_export
