// The whitelist manager: browse, search and filter the entries of the local rules and
// of the grammar engine, add, delete and assign a language, import and export.
import { useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { isDesktopShell } from "../bridge";
import { languageOptions, LANGUAGE_CODES, localeForUiLanguage } from "../document/languages";
import { formatLocalizedText, localizeText } from "../i18n/localize";
import { MAX_WHITELIST_FILE_BYTES, parseWhitelistFile, serializeWhitelistFile, WHITELIST_FILE_NAME } from "./file";
import { entryRuleLabel, languageLabel, ruleLabel } from "./labels";
import {
  GRAMMAR_WHITELIST_RULES,
  LOCAL_WHITELIST_RULES,
  isGrammarRule,
  isTargetLanguageRule,
  normalizeWhitelistLanguage,
  sameWhitelistEntry,
  type WhitelistEntry,
  type WhitelistImportResult,
  type WhitelistRule,
} from "./model";
import { exportNativeWhitelist } from "./store";
import { useDialogKeys } from "./useDialogKeys";
import "./whitelist.css";

export interface WhitelistManagerDialogProps {
  uiLang: string;
  entries: WhitelistEntry[];
  onAdd: (entry: WhitelistEntry) => Promise<boolean>;
  onDelete: (entry: WhitelistEntry) => void;
  onClose: () => void;
  targetLanguage?: string;
  sourceLanguage?: string;
  onLanguageChange?: (entry: WhitelistEntry, language: string) => void;
  onImport?: (entries: WhitelistEntry[]) => Promise<WhitelistImportResult>;
  supportedLanguages?: string[];
  practiceMode?: boolean;
}

type Tab = "local" | "languagetool";
const NO_LANGUAGE = "\u0000none";
const ALL = "";

function downloadText(text: string, name: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json;charset=utf-8" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function LanguageSelect(props: {
  value: string;
  codes: readonly string[];
  uiLang: string;
  allowNone: boolean;
  label: string;
  onChange: (code: string) => void;
}) {
  const names = useMemo(() => {
    const named = new Map(languageOptions(localeForUiLanguage(props.uiLang)).map((o) => [o.code, o.name]));
    return props.codes
      .map((code) => ({ code, name: named.get(code) ?? languageLabel(code, props.uiLang) }))
      .sort((a, b) => a.name.localeCompare(b.name));
  }, [props.codes, props.uiLang]);
  return (
    <select aria-label={props.label} value={props.value} onChange={(event) => props.onChange(event.target.value)}>
      {props.allowNone && <option value="">{languageLabel(undefined, props.uiLang)}</option>}
      {names.map(({ code, name }) => (
        <option key={code} value={code}>
          {name}
        </option>
      ))}
    </select>
  );
}

export function WhitelistManagerDialog(props: WhitelistManagerDialogProps) {
  const { uiLang, entries, onClose } = props;
  const practiceMode = props.practiceMode ?? false;
  const supported = useMemo(
    () => (props.supportedLanguages ?? ["de", "en"]).map((code) => normalizeWhitelistLanguage(code)).filter((code): code is string => !!code),
    [props.supportedLanguages],
  );
  const [tab, setTab] = useState<Tab>("local");
  const [search, setSearch] = useState("");
  const [languageFilter, setLanguageFilter] = useState(ALL);
  const [ruleFilter, setRuleFilter] = useState(ALL);
  const [adding, setAdding] = useState(false);
  const [addOpen, setAddOpen] = useState(false);
  const [expression, setExpression] = useState("");
  const [rule, setRule] = useState<WhitelistRule>("foreign-residual");
  const [language, setLanguage] = useState("");
  const [busy, setBusy] = useState(false);
  const fileInput = useRef<HTMLInputElement | null>(null);
  const dialog = useRef<HTMLDivElement | null>(null);
  useDialogKeys(dialog, () => (addOpen ? setAddOpen(false) : onClose()));

  const tabRules = tab === "local" ? LOCAL_WHITELIST_RULES : GRAMMAR_WHITELIST_RULES;
  const offered = tab === "local" ? LANGUAGE_CODES : supported;
  const target = normalizeWhitelistLanguage(props.targetLanguage);
  const source = normalizeWhitelistLanguage(props.sourceLanguage);

  // The add form's language follows the tab, the rule and the document's languages.
  useEffect(() => {
    const preferred = isTargetLanguageRule(rule) ? target : source;
    if (preferred && offered.includes(preferred)) setLanguage(preferred);
    else setLanguage(tab === "local" ? "" : (offered[0] ?? ""));
  }, [tab, rule, offered, target, source]);

  const switchTab = (next: Tab) => {
    setTab(next);
    setSearch("");
    setLanguageFilter(ALL);
    setRuleFilter(ALL);
    setExpression("");
    if (next === "languagetool" && !isGrammarRule(rule)) setRule("lt-typos");
    if (next === "local" && isGrammarRule(rule)) setRule("foreign-residual");
  };

  const counts = {
    local: entries.filter((entry) => !isGrammarRule(entry.rule)).length,
    languagetool: entries.filter((entry) => isGrammarRule(entry.rule)).length,
  };
  const inTab = useMemo(() => entries.filter((entry) => tabRules.includes(entry.rule)), [entries, tabRules]);
  const presentLanguages = useMemo(
    () => [...new Set(inTab.map((entry) => entry.language).filter((code): code is string => !!code))],
    [inTab],
  );
  const presentRules = useMemo(() => tabRules.filter((r) => inTab.some((entry) => entry.rule === r)), [inTab, tabRules]);
  const filtering = search.trim() !== "" || languageFilter !== ALL || ruleFilter !== ALL;
  const shown = useMemo(() => {
    const query = search.trim().toLowerCase();
    return inTab.filter(
      (entry) =>
        (!query || entry.expression.toLowerCase().includes(query)) &&
        (languageFilter === ALL || (languageFilter === NO_LANGUAGE ? !entry.language : entry.language === languageFilter)) &&
        (ruleFilter === ALL || entry.rule === ruleFilter),
    );
  }, [inTab, search, languageFilter, ruleFilter]);

  const candidate: WhitelistEntry = { rule, expression: expression.trim(), ...(language ? { language } : {}) };
  const exists = candidate.expression !== "" && entries.some((entry) => sameWhitelistEntry(entry, candidate));
  const canAdd = !adding && candidate.expression !== "" && !exists && language !== "" && offered.includes(language);

  const add = async () => {
    if (!canAdd) return;
    setAdding(true);
    try {
      if (await props.onAdd(candidate)) setExpression("");
    } finally {
      setAdding(false);
    }
  };

  const importFailed = () =>
    toast.error(localizeText(uiLang, "无法导入 whitelist。请检查 JSON 文件后重试。", "Could not import the whitelist. Check the JSON file and try again."));

  const importFile = async (file: File) => {
    if (!props.onImport) return;
    setBusy(true);
    try {
      if (file.size > MAX_WHITELIST_FILE_BYTES) throw new Error("Whitelist file too large");
      const imported = parseWhitelistFile(await file.text());
      const result = await props.onImport(imported);
      toast.success(
        formatLocalizedText(uiLang, "已添加 {0} 条；跳过 {1} 条重复项", "Added {0} entries; skipped {1} duplicates", result.added, result.duplicates),
        { duration: 1500 },
      );
    } catch (error) {
      console.error("Whitelist import failed:", error);
      importFailed();
    } finally {
      setBusy(false);
    }
  };

  const exportList = async () => {
    setBusy(true);
    try {
      if (isDesktopShell()) await exportNativeWhitelist();
      else downloadText(serializeWhitelistFile(entries), WHITELIST_FILE_NAME);
    } catch (error) {
      console.error("Whitelist export failed:", error);
      toast.error(localizeText(uiLang, "无法导出 whitelist，请重试。", "Could not export the whitelist. Please try again."));
    } finally {
      setBusy(false);
    }
  };

  const t = (zh: string, en: string) => localizeText(uiLang, zh, en);

  return (
    <div className="sorvantide-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div ref={dialog} className="sorvantide-modal sorvantide-whitelist-manager" role="dialog" aria-modal="true" aria-labelledby="sorvantide-whitelist-title">
        <header className="sorvantide-modal-head">
          <h2 id="sorvantide-whitelist-title">whitelist</h2>
          <button type="button" className="sorvantide-small-button" onClick={onClose} aria-label={t("关闭", "Close")}>
            ×
          </button>
        </header>
        {!practiceMode && (
          <p className="sorvantide-whitelist-note">
            {t("精确匹配，区分大小写。隐藏警告，并适用于以后的文件。", "Exact, case-sensitive matching. Hides warnings and applies to future files.")}
          </p>
        )}
        <div className="sorvantide-modal-actions sorvantide-whitelist-toolbar">
          <div role="tablist" className="sorvantide-whitelist-tabs">
            {(["local", "languagetool"] as Tab[]).map((which) => (
              <button
                key={which}
                type="button"
                role="tab"
                aria-selected={tab === which}
                className={`sorvantide-small-button${tab === which ? " is-active" : ""}`}
                onClick={() => switchTab(which)}
              >
                {which === "local" ? t("本地", "Local") : "LanguageTool"} ({counts[which]})
              </button>
            ))}
          </div>
          <button
            type="button"
            className="sorvantide-small-button sorvantide-whitelist-plus"
            aria-label={t("添加", "Add")}
            aria-expanded={addOpen}
            disabled={practiceMode}
            onClick={() => setAddOpen((open) => !open)}
          >
            +
          </button>
          <button
            type="button"
            className="sorvantide-small-button"
            disabled={busy || adding || !props.onImport}
            onClick={() => fileInput.current?.click()}
          >
            {t("导入 whitelist", "Import whitelist")}
          </button>
          <input
            ref={fileInput}
            type="file"
            accept=".json,application/json"
            hidden
            data-testid="whitelist-import-file"
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = "";
              if (file) void importFile(file);
            }}
          />
          {entries.length > 0 && (
            <button type="button" className="sorvantide-small-button" disabled={busy || adding || practiceMode} onClick={() => void exportList()}>
              {t("导出 whitelist", "Export whitelist")}
            </button>
          )}
        </div>
        {addOpen && (
          <form
            className="sorvantide-whitelist-add-form"
            onSubmit={(event) => {
              event.preventDefault();
              void add();
            }}
          >
            <LanguageSelect value={language} codes={offered} uiLang={uiLang} allowNone={tab === "local"} label={t("语言", "Language")} onChange={setLanguage} />
            <label>
              {t("添加到：", "Add under: ")}
              <select aria-label={t("规则", "Rule")} value={rule} onChange={(event) => setRule(event.target.value as WhitelistRule)}>
                {tabRules.map((r) => (
                  <option key={r} value={r}>
                    {ruleLabel(r, uiLang, language)}
                  </option>
                ))}
              </select>
            </label>
            <input
              type="text"
              aria-label={t("表达", "Expression")}
              placeholder={t("请输入完整表达", "Enter the complete expression")}
              value={expression}
              onChange={(event) => setExpression(event.target.value)}
            />
            <button type="submit" className="sorvantide-small-button is-emphasised" disabled={!canAdd}>
              {t("添加", "Add")}
            </button>
            {exists && <span className="sorvantide-whitelist-warning">{t("已在忽略列表中", "Already in the ignore list")}</span>}
          </form>
        )}
        <div className="sorvantide-modal-actions sorvantide-whitelist-filters">
          <input type="search" placeholder={t("搜索条目", "Search entries")} aria-label={t("搜索条目", "Search entries")} value={search} onChange={(event) => setSearch(event.target.value)} />
          <select aria-label={t("按语言筛选", "Filter by language")} value={languageFilter} onChange={(event) => setLanguageFilter(event.target.value)}>
            <option value={ALL}>{t("所有语言", "All languages")}</option>
            {presentLanguages.map((code) => (
              <option key={code} value={code}>
                {languageLabel(code, uiLang)}
              </option>
            ))}
            {inTab.some((entry) => !entry.language) && <option value={NO_LANGUAGE}>{languageLabel(undefined, uiLang)}</option>}
          </select>
          <select aria-label={t("按规则筛选", "Filter by rule")} value={ruleFilter} onChange={(event) => setRuleFilter(event.target.value)}>
            <option value={ALL}>{t("所有规则", "All rules")}</option>
            {presentRules.map((r) => (
              <option key={r} value={r}>
                {ruleLabel(r, uiLang)}
              </option>
            ))}
          </select>
          <span className="sorvantide-muted" data-testid="whitelist-shown-count">
            {shown.length} / {inTab.length}
          </span>
        </div>
        <div className="sorvantide-modal-body">
          {shown.length === 0 ? (
            <p className="sorvantide-muted">
              {filtering ? t("没有匹配的条目。", "No matching entries.") : t("此范围内没有条目。点击 + 添加。", "No entries in this scope. Click + to add.")}
            </p>
          ) : (
            <ul className="sorvantide-whitelist-rows">
              {shown.map((entry) => (
                <li key={`${entry.rule}\u0000${entry.language ?? ""}\u0000${entry.expression}`} className="sorvantide-whitelist-row">
                  <span className="sorvantide-whitelist-expression">{entry.expression}</span>
                  {!entry.language && (
                    <span className="sorvantide-whitelist-warning">
                      {t("需指定语言才能生效", "Language required to activate")}
                      {props.onLanguageChange && (
                        <LanguageSelect
                          value=""
                          codes={isGrammarRule(entry.rule) ? supported : LANGUAGE_CODES}
                          uiLang={uiLang}
                          allowNone
                          label={t("语言", "Language")}
                          onChange={(code) => code && props.onLanguageChange?.(entry, code)}
                        />
                      )}
                    </span>
                  )}
                  <span className="sorvantide-muted">{languageLabel(entry.language, uiLang)}</span>
                  <span className="sorvantide-whitelist-rule">{entryRuleLabel(entry, uiLang)}</span>
                  <button type="button" className="sorvantide-small-button" onClick={() => props.onDelete(entry)}>
                    {t("删除", "Delete")}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      </div>
    </div>
  );
}
