#pragma once
// Small packages written at test time: a zip with the given parts, and the parts of a zip
// read back.
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sorvantide::glossary::testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

void write_zip(const std::filesystem::path& path, const Parts& parts);
std::map<std::string, std::string> read_zip(const std::filesystem::path& path);

// A minimal xlsx package whose first sheet has `sheet_xml` and, when given, shared strings.
Parts minimal_xlsx(const std::string& sheet_xml, const std::string& shared_strings_xml = "");

}  // namespace sorvantide::glossary::testing
