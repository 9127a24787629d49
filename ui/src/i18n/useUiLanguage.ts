import { useCallback, useEffect, useState } from "react";
import { publishUiLanguage, readUiLanguage, subscribeUiLanguage, type UiLanguage } from "./uiLanguage";

/**
 * The language of a check page, the one writer of the stored choice: saved and announced
 * on mount and after every change, and following changes made elsewhere in the page or in
 * another page of the same origin.
 */
export function useUiLanguage(): [UiLanguage, (language: UiLanguage) => void] {
  const [language, setLanguage] = useState<UiLanguage>(readUiLanguage);
  useEffect(() => subscribeUiLanguage(setLanguage), []);
  useEffect(() => publishUiLanguage(language), [language]);
  return [language, useCallback((next: UiLanguage) => setLanguage(next), [])];
}

/** The language for parts that only show text (guide, update controller): follows, never writes. */
export function useFollowedUiLanguage(): UiLanguage {
  const [language, setLanguage] = useState<UiLanguage>(readUiLanguage);
  useEffect(() => subscribeUiLanguage(setLanguage), []);
  return language;
}
