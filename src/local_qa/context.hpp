#pragma once
// The inputs of one local run besides the segments: the glossary and the run context.
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace sorvantide::local_qa {

// One glossary term (`TermEntry` of the pages).
struct TermEntry {
  std::string id;
  std::string source;
  std::string target;
  std::vector<std::string> source_variants;
  std::vector<std::string> target_variants;
  std::optional<std::string> german_source_pattern;
  std::optional<std::string> german_target_pattern;
  std::vector<std::string> forbidden_targets;
  bool case_sensitive = false;
  std::optional<std::string> occurrence_policy;
  bool check_target_without_source = false;
  std::optional<std::string> note;
  std::optional<std::string> file_id;
  std::optional<std::string> file_name;

  // Throws std::invalid_argument on a field of the wrong type.
  static TermEntry from_json(const Json& json);
  // The id, or the source term when the id is empty (how consumers name an entry).
  const std::string& identity() const { return id.empty() ? source : id; }
};

// Every segment of the open document, locked ones included (`SourceContextEntry`).
struct SourceContextEntry {
  std::string id;
  std::string display_id;
  std::string source;
  std::string file_name;
  bool locked = false;
};

// `LocalQAContext`.
struct LocalQAContext {
  bool regex_terminology = false;         // glossary terms are regular expressions
  std::string source_lang;                // the document's source language code
  std::string translation_domain;         // "domain_patent" switches on the patent rules
  std::vector<SourceContextEntry> source_context;

  bool patent_domain() const { return translation_domain == "domain_patent"; }
};

std::vector<TermEntry> terms_from_json(const Json& list);

// Command argument decoding (lib::CommandArgs::get). The run context's record carries
// `regexTerminology`, `sourceLang` and `translationDomain`; each may be absent, and the
// source context is filled from the open document, not from the page.
void from_json(const Json& json, TermEntry& term);
void from_json(const Json& json, LocalQAContext& context);

}  // namespace sorvantide::local_qa
