export * from "./uiLanguage";
export { localizeText, formatLocalizedText } from "./localize";
export { uiPhraseTable, type PhraseRow } from "./uiPhraseTable";
export { checkPageTexts, type CheckPageTexts } from "./checkPageTexts";
export { resultsTexts, type ResultsTexts, type AiCategoryNames } from "./resultsTexts";
export { useUiLanguage, useFollowedUiLanguage } from "./useUiLanguage";
export { UiLanguageSwitch, type UiLanguageSwitchProps } from "./UiLanguageSwitch";
