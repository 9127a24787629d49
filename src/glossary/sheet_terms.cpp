/*
 * Reads glossary terms out of a sheet held as sparse rows. The first row is matched against the
 * alias table: when it yields both a source and a target column it settles the column of each key,
 * otherwise fixed positions apply and that row is data too. The data rows then go through the same
 * column map, however it was found. `cell_at` underlies both steps and needs rows sorted by
 * column. The word parsers turn cell text into settings and give nothing for words they do not
 * know.
 */
#include "glossary/sheet_terms.hpp"

#include <algorithm>

#include "glossary/glossary_text.hpp"

namespace sorvantide::glossary {
namespace {

using Column = GlossaryColumn;

constexpr std::array<std::string_view, 14> kLanguageWords = {
    "en", "de", "zh", "ja", "ko", "fr", "es", "english", "german", "chinese", "japanese", "korean", "french", "spanish"};

bool contains(const auto& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The enumerators run from 0 to 10 and index `GlossaryColumns` directly, so a new key needs
// `kGlossaryColumnCount` raised with it.
std::size_t index_of(Column key) { return static_cast<std::size_t>(key); }

}  // namespace

// Binary search: the row must ascend by column, or cells that are present can be missed. The
// pointer leads into `row` and holds until that row changes.
const std::string* cell_at(const SheetRow& row, std::uint32_t column) {
  const auto found = std::lower_bound(row.begin(), row.end(), column,
                                      [](const SheetCell& cell, std::uint32_t wanted) { return cell.column < wanted; });
  return found != row.end() && found->column == column ? &found->text : nullptr;
}

// Built on the first call and shared from then on. Aliases are compared whole with the normalised
// header text, so a new one must be written in the form `normalize_header_cell` produces.
const std::vector<HeaderAliases>& glossary_header_aliases() {
  static const std::vector<HeaderAliases> table = {
      {Column::source,
       {"source", "src", "source term", "source text", "sourceterm", "sourcetext", "原文", "源术语", "源词", "源语言",
        "原语", "源文", "term"}},
      {Column::target,
       {"target", "tgt", "target term", "target text", "targetterm", "targettext", "译文", "目标术语", "目标词",
        "目标语言", "目标译文", "规范译法", "目标语", "参考译文", "译名", "translation", "translations"}},
      {Column::note, {"note", "备注", "comment", "说明"}},
      {Column::source_variants, {"source variants", "source aliases", "原文变体", "原文别名"}},
      {Column::target_variants,
       {"target variants", "accepted targets", "accepted target variants", "allowed translations", "可接受译法",
        "译法变体"}},
      {Column::german_target_pattern, {"german target pattern", "德语目标匹配规则"}},
      {Column::german_source_pattern, {"german source pattern", "德语源匹配规则"}},
      {Column::forbidden_targets, {"forbidden targets", "forbidden translations", "禁用译法", "禁用翻译"}},
      {Column::case_sensitive, {"case sensitive", "区分大小写"}},
      {Column::occurrence_policy, {"occurrence policy", "出现次数策略"}},
      {Column::check_target_without_source,
       {"check target without source", "check extra target term", "检查译文无原文术语", "检查译文额外术语"}},
  };
  return table;
}

GlossaryColumns resolve_glossary_columns(const SheetRow& row) {
  // Missing cells in between normalise to the empty text, which matches no alias.
  std::vector<std::pair<std::uint32_t, std::string>> normalized;
  normalized.reserve(row.size());
  for (const auto& cell : row) normalized.emplace_back(cell.column, normalize_header_cell(cell.text));

  GlossaryColumns columns{};
  for (const auto& entry : glossary_header_aliases()) {
    // The leftmost matching column wins, whatever the order inside the alias list: with "term" in
    // column 0 and "source" in column 1, source becomes 0 and column 1 goes unused.
    for (const auto& [column, text] : normalized) {
      if (contains(entry.aliases, text)) {
        columns[index_of(entry.key)] = column;
        break;
      }
    }
  }
  // Headers may name languages instead of roles: "en" and "de" in columns 0 and 1 give source 0
  // and target 1. One recognised role is enough to skip this, so a mixed row such as "source",
  // "german" ends up without a target.
  if (!columns[index_of(Column::source)] && !columns[index_of(Column::target)]) {
    const std::string* first = cell_at(row, 0);
    const std::string* second = cell_at(row, 1);
    if (first && second && contains(kLanguageWords, normalize_header_cell(*first)) &&
        contains(kLanguageWords, normalize_header_cell(*second))) {
      columns[index_of(Column::source)] = 0;
      columns[index_of(Column::target)] = 1;
    }
  }
  return columns;
}

// Both roles are required, so a row with just "source" and "note" is taken as data.
bool is_glossary_header_row(const SheetRow& row) {
  // "At least two cells" counts positions up to the last one, as an array of cells would.
  if (row.empty() || row.back().column < 1) return false;
  const auto columns = resolve_glossary_columns(row);
  return columns[index_of(Column::source)] && columns[index_of(Column::target)];
}

// Whole words are compared after trimming and lowercasing. A substring test would take "不敏感" for
// yes, as it contains "敏感".
std::optional<bool> parse_yes_no(std::string_view text) {
  static constexpr std::array<std::string_view, 6> yes = {"true", "yes", "1", "是", "敏感", "区分"};
  static constexpr std::array<std::string_view, 6> no = {"false", "no", "0", "否", "不敏感", "忽略"};
  const auto word = lower_text(trim_text(text));
  if (contains(yes, word)) return true;
  if (contains(no, word)) return false;
  return std::nullopt;
}

std::optional<std::string> parse_occurrence_policy(std::string_view text) {
  static constexpr std::array<std::string_view, 11> words = {
      "once", "at least once", "single", "单次", "至少一次", "every", "each", "per occurrence", "每次", "逐次", "逐处"};
  if (contains(words, lower_text(trim_text(text)))) return std::string("every");
  return std::nullopt;
}

std::vector<TermEntry> terms_from_sheet(const Sheet& sheet, const std::string& file_id, const std::string& file_name) {
  std::vector<TermEntry> terms;
  if (sheet.rows.empty()) return terms;

  GlossaryColumns columns{};
  std::size_t first_data_row = 0;
  if (is_glossary_header_row(sheet.rows.front())) {
    columns = resolve_glossary_columns(sheet.rows.front());
    first_data_row = 1;
  } else {
    // Without a header the first three columns are source, target and note; the other keys stay
    // unset and their fields empty.
    columns[index_of(Column::source)] = 0;
    columns[index_of(Column::target)] = 1;
    columns[index_of(Column::note)] = 2;
  }

  for (std::size_t r = first_data_row; r < sheet.rows.size(); ++r) {
    const SheetRow& row = sheet.rows[r];
    // Null stands both for a key without a column and for a cell this row lacks, so the helpers
    // below need a single test.
    const auto cell = [&](Column key) -> const std::string* {
      const auto& column = columns[index_of(key)];
      return column ? cell_at(row, *column) : nullptr;
    };
    const auto trimmed = [&](Column key) { return cell(key) ? trim_text(*cell(key)) : std::string(); };
    const auto optional_trimmed = [&](Column key) -> std::optional<std::string> {
      auto text = trimmed(key);
      return text.empty() ? std::nullopt : std::optional(std::move(text));
    };
    const auto list = [&](Column key) { return cell(key) ? split_term_list(*cell(key)) : std::vector<std::string>{}; };

    TermEntry term;
    term.source = trimmed(Column::source);
    if (term.source.empty()) continue;  // the position still counts for the ids after it
    // Numbered by position among the data rows: under a header, rows[1] gives 1 - 1 + 1 = 1, and
    // if rows[2] has a blank source, rows[3] still gets 3.
    term.id = file_id + "_" + std::to_string(r - first_data_row + 1);
    term.target = trimmed(Column::target);
    term.source_variants = list(Column::source_variants);
    term.target_variants = list(Column::target_variants);
    term.german_source_pattern = optional_trimmed(Column::german_source_pattern);
    term.german_target_pattern = optional_trimmed(Column::german_target_pattern);
    term.forbidden_targets = list(Column::forbidden_targets);
    if (const auto* text = cell(Column::case_sensitive)) term.case_sensitive = parse_yes_no(*text);
    if (const auto* text = cell(Column::occurrence_policy)) term.occurrence_policy = parse_occurrence_policy(*text);
    if (const auto* text = cell(Column::check_target_without_source)) {
      term.check_target_without_source = parse_yes_no(*text);
    }
    term.note = optional_trimmed(Column::note);
    term.file_id = file_id;
    term.file_name = file_name;
    terms.push_back(std::move(term));
  }
  return terms;
}

}  // namespace sorvantide::glossary
