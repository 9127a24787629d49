#include "termbase/converted_reader.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <system_error>
#include <vector>

#include "termbase/language_match.hpp"
#include "termbase/reader_files.hpp"
#include "termbase/records.hpp"

#include "util/stored_file.hpp"

namespace sorvantide::termbase {
namespace {

constexpr const char* kAmbiguityAdvice = "; select a more specific language pair.";
// The wording of the .NET XML reader that the Windows reader runs into, kept so both
// platforms tell the user the same.
constexpr const char* kDtdProhibited =
    "For security reasons DTD is prohibited in this XML document. To enable DTD processing set the DtdProcessing "
    "property on XmlReaderSettings to Parse.";
constexpr const char* kTooManyCharacters = "The input document has exceeded a limit set by MaxCharactersInDocument.";

struct StopRequested {};

std::string read_file(const std::filesystem::path& file) {
  // Four bytes are the most one character takes; a file beyond that holds more
  // characters than allowed whatever its encoding, and is not read at all.
  auto read = util::read_stored_file(file, 4 * std::uint64_t{kMaxXmlCharacters});
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    if (error->problem == util::StoredFileProblem::too_large) fail(kTooManyCharacters);
    fail(error->reason);
  }
  return std::move(std::get<std::string>(read));
}

// Characters as .NET counts them (UTF-16 code units), for UTF-16 text with a byte-order
// mark and otherwise for UTF-8.
std::size_t character_count(const std::string& bytes) {
  const bool utf16 =
      bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
  if (utf16) return (bytes.size() - 2) / 2;
  std::size_t count = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++count;  // a character starts here
    if ((byte & 0xF8) == 0xF0) ++count;  // a four-byte character is two units
  }
  return count;
}

void collect_text(const pugi::xml_node& node, std::string& out) {
  for (const auto& child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      out += child.value();
    } else if (child.type() == pugi::node_element) {
      collect_text(child, out);
    }
  }
}

// The element's text with that of every element inside it (XmlElement.InnerText).
std::string inner_text(const pugi::xml_node& node) {
  std::string out;
  collect_text(node, out);
  return out;
}

std::vector<LanguageGroup> language_groups(const pugi::xml_node& concept_group) {
  std::vector<LanguageGroup> groups;
  for (const auto& group : concept_group.children("languageGrp")) {
    LanguageGroup read;
    const auto lang = group.child("language").attribute("lang");
    if (lang) read.lang = lang.value();
    for (const auto& term_group : group.children("termGrp")) {
      for (const auto& term : term_group.children("term")) read.terms.push_back(inner_text(term));
    }
    groups.push_back(std::move(read));
  }
  return groups;
}

// The next element after `node` in document order, not looking inside `node`.
pugi::xml_node next_after(pugi::xml_node node, const pugi::xml_node& root) {
  while (node && node != root) {
    if (auto sibling = node.next_sibling()) return sibling;
    node = node.parent();
  }
  return {};
}

pugi::xml_node next_in_order(const pugi::xml_node& node, const pugi::xml_node& root) {
  if (auto child = node.first_child()) return child;
  return next_after(node, root);
}

void scan(const ReaderArguments& arguments, const std::atomic<bool>& stop) {
  std::string bytes = read_file(arguments.database);
  if (character_count(bytes) > kMaxXmlCharacters) fail(kTooManyCharacters);

  pugi::xml_document document;
  // parse_doctype keeps a declaration as a node so that it can be refused; pugixml
  // never expands an entity a document declares, only the five predefined ones and
  // character references, as every XML reader must.
  const auto parsed = document.load_buffer_inplace(bytes.data(), bytes.size(),
                                                   pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
  for (const auto& node : document.children()) {
    if (node.type() == pugi::node_doctype) fail(kDtdProhibited);
  }
  if (!parsed) {
    fail(std::string("XML error: ") + parsed.description() + " at offset " + std::to_string(parsed.offset) + ".");
  }
  const pugi::xml_node root = document.document_element();
  if (std::strcmp(root.name(), "mtf") != 0) fail("Expected MultiTerm XML output from Glossary Converter.");

  TermsFileWriter terms(arguments.output_directory);
  std::uint64_t total = 0;
  std::uint64_t skipped = 0;
  std::set<std::string> seen_ids;
  for (pugi::xml_node node = next_in_order(root, root); node;) {
    if (node.type() != pugi::node_element || std::strcmp(node.name(), "conceptGrp") != 0) {
      node = next_in_order(node, root);
      continue;
    }
    if (stop.load()) throw StopRequested{};
    if (++total > kMaxConcepts) fail("Termbase exceeds the 100,000 concept import limit.");
    std::string id = trim_unicode_space(inner_text(node.child("concept")));
    if (id.empty() || !seen_ids.insert(id).second) fail("Missing or duplicate termbase concept ID.");
    const auto groups = language_groups(node);
    Concept line{std::move(id), terms_for_language(groups, arguments.source_language, kAmbiguityAdvice),
                 terms_for_language(groups, arguments.target_language, kAmbiguityAdvice)};
    if (!line.source_terms.empty() && !line.target_terms.empty()) {
      terms.write(line);
    } else {
      ++skipped;
    }
    node = next_after(node, root);
  }
  write_summary_file(arguments.output_directory, total, skipped);
  write_progress_file(arguments.output_directory, {total, total});
}

}  // namespace

int read_converted_termbase(const ReaderArguments& arguments, const std::atomic<bool>& stop) {
  try {
    scan(arguments, stop);
    return 0;
  } catch (const StopRequested&) {
    return 1;
  } catch (const std::exception& error) {
    write_error_file(arguments.output_directory, error.what());
    return 1;
  }
}

}  // namespace sorvantide::termbase
