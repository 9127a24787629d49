// The "Add to whitelist" action of one finding, shown only for issues an entry can be
// made from.
import { useMemo } from "react";
import { localizeText } from "../i18n/localize";
import type { QAIssue } from "../results/model";
import { whitelistEntryFromIssue } from "./fromIssue";
import { languageLabel } from "./labels";

export interface AddToWhitelistButtonProps {
  issue: QAIssue;
  uiLang: string;
  onAdd?: (issue: QAIssue) => void;
}

export function AddToWhitelistButton({ issue, uiLang, onAdd }: AddToWhitelistButtonProps) {
  const entry = useMemo(() => whitelistEntryFromIssue(issue), [issue]);
  if (!entry || !onAdd) return null;
  const tooltip =
    (entry.language ? `${languageLabel(entry.language, uiLang)} · ` : "") +
    localizeText(uiLang, "今后按此规则忽略这个完全相同的表达（区分大小写）", "Ignore this exact expression for this rule in future (case sensitive)") +
    `: ${entry.expression}`;
  return (
    <button
      type="button"
      className="sorvantide-small-button sorvantide-whitelist-add"
      data-guide="whitelist-issue"
      title={tooltip}
      onClick={(event) => {
        event.stopPropagation();
        onAdd(issue);
      }}
    >
      {localizeText(uiLang, "加入 whitelist", "Add to whitelist")}
    </button>
  );
}
