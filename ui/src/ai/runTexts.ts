// The AI run's own summary lines, per interface language.
import { isUiLanguage, type UiLanguage } from "../i18n";

const VALIDATION: Record<UiLanguage, (r: number, k: number, x: number) => string> = {
  zh: (r, k, x) => `AI 返回 ${r} 项，验证后保留 ${k} 项${x > 0 ? `；${x} 项因 ID 无效被忽略` : ""}。`,
  en: (r, k, x) => `AI returned ${r}; ${k} remained after validation${x > 0 ? `; ${x} had invalid IDs` : ""}.`,
  de: (r, k, x) => `Die KI meldete ${r} Punkte; ${k} blieben nach der Prüfung erhalten${x > 0 ? `; ${x} wegen ungültiger IDs verworfen` : ""}.`,
  ja: (r, k, x) => `AIから${r}件が返され、検証後に${k}件を採用${x > 0 ? `、${x}件はIDが無効なため除外` : ""}しました。`,
  ko: (r, k, x) => `AI가 ${r}개를 반환했으며 검증 후 ${k}개를 유지했습니다${x > 0 ? `, ${x}개는 잘못된 ID로 제외` : ""}.`,
  fr: (r, k, x) => `L’IA a renvoyé ${r} éléments ; ${k} ont été conservés après validation${x > 0 ? ` ; ${x} ignorés en raison d’un ID non valide` : ""}.`,
  es: (r, k, x) => `La IA devolvió ${r} elementos; se conservaron ${k} tras la validación${x > 0 ? `; ${x} omitidos por tener un ID no válido` : ""}.`,
};

const BATCHES: Record<UiLanguage, (n: number) => string> = {
  zh: (n) => `全文分析完成，共 ${n} 个批次。`,
  en: (n) => `Full document analysis completed in ${n} batches.`,
  de: (n) => `Die vollständige Dokumentanalyse wurde in ${n} Batches abgeschlossen.`,
  ja: (n) => `文書全体の分析が完了しました（${n}バッチ）。`,
  ko: (n) => `전체 문서 분석이 완료되었습니다(${n}개 배치).`,
  fr: (n) => `L’analyse complète du document est terminée en ${n} lots.`,
  es: (n) => `El análisis completo del documento ha finalizado en ${n} lotes.`,
};

function language(uiLang: string): UiLanguage {
  return isUiLanguage(uiLang) ? uiLang : "en";
}

export function validationSummary(uiLang: string, returned: number, kept: number, invalid: number): string {
  return VALIDATION[language(uiLang)](returned, kept, invalid);
}

export function batchSummary(uiLang: string, batches: number): string {
  return BATCHES[language(uiLang)](batches);
}
