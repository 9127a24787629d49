#pragma once
// The inputs of one local run besides the segments: the glossary and the run context.
#include <optional>
#include <string>
#include <vector>

#include "glossary/term_entry.hpp"
#include "util/json.hpp"

namespace sorvantide::local_qa {

// One glossary term: the record the glossary module owns.
using TermEntry = ::sorvantide::glossary::TermEntry;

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
void from_json(const Json& json, LocalQAContext& context);

}  // namespace sorvantide::local_qa
