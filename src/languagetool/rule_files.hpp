#pragma once
// The supplementary grammar rules the application ships for German and English, written
// where the server's class path picks them up (`<root>/sorvantide-rules`).
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::languagetool {

// The built-in file contents, byte for byte (the German file has CR LF line ends).
std::string_view german_rule_file();
std::string_view english_rule_file();

// Writes both files below the root; a file whose bytes already match is left untouched.
// Returns the rule folder, or the message of the first failure.
std::variant<std::filesystem::path, std::string> write_lt_rule_files(const std::filesystem::path& root);

}  // namespace sorvantide::languagetool
