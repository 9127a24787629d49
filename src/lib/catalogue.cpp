#include "lib/catalogue.hpp"

#include <algorithm>
#include <sstream>

namespace sorvantide::lib {

const std::vector<FrameworkGrant>& framework_grants() {
  // The title bar's window operations, edge resizing, and the file and message dialogs.
  static const std::vector<FrameworkGrant> grants{
      {"plugin:window|minimize", {kMainLabel}},
      {"plugin:window|toggle_maximize", {kMainLabel}},
      {"plugin:window|close", {kMainLabel}},
      {"plugin:window|is_maximized", {kMainLabel}},
      {"plugin:window|start_dragging", {kMainLabel}},
      {"plugin:window|start_resize_dragging", {kMainLabel}},
      {"plugin:dialog|open", {kMainLabel}},
      {"plugin:dialog|save", {kMainLabel}},
      {"plugin:dialog|message", {kMainLabel}},
  };
  return grants;
}

bool framework_command_allowed(std::string_view window_label, std::string_view command) {
  const auto& grants = framework_grants();
  const auto grant = std::find_if(grants.begin(), grants.end(), [&](const auto& g) { return g.command == command; });
  if (grant == grants.end()) return false;
  return std::find(grant->windows.begin(), grant->windows.end(), window_label) != grant->windows.end();
}

namespace {

std::string ts_string(std::string_view text) { return Json(std::string(text)).dump(); }

template <typename Labels>
std::string window_list(const Labels& labels) {
  std::string out = "[";
  for (const auto& label : labels) {
    if (out.size() > 1) out += ", ";
    out += ts_string(label);
  }
  return out + "]";
}

}  // namespace

std::string pages_catalogue_ts(const CommandTable& table) {
  std::vector<const CommandSpec*> commands;
  for (const auto& spec : table.commands()) commands.push_back(&spec);
  std::sort(commands.begin(), commands.end(), [](auto* a, auto* b) { return a->name < b->name; });
  std::vector<FrameworkGrant> grants = framework_grants();
  std::sort(grants.begin(), grants.end(), [](const auto& a, const auto& b) { return a.command < b.command; });

  std::ostringstream out;
  out << "// The core's command catalogue as the pages see it. Written by `scripts/bench catalogue`\n"
         "// from the core's command table; do not edit by hand (docs/architecture.md, \"Declaring a\n"
         "// command\").\n\n"
         "export const COMMANDS = {\n";
  for (const auto* spec : commands) {
    out << "  " << spec->name << ": { kind: " << ts_string(spec->kind == CommandKind::Sync ? "sync" : "async")
        << ", windows: " << window_list(spec->windows) << " },\n";
  }
  out << "} as const;\n\n"
         "export const FRAMEWORK_COMMANDS = {\n";
  for (const auto& grant : grants) {
    out << "  " << ts_string(grant.command) << ": { windows: " << window_list(grant.windows) << " },\n";
  }
  out << "} as const;\n\n"
         "export const COMMAND_ERROR_CODES = {\n";
  for (const auto& code : error_code::kAll) out << "  " << code.page_name << ": " << ts_string(code.code) << ",\n";
  out << "} as const;\n";
  return out.str();
}

}  // namespace sorvantide::lib
