// Language codes, display names and the option list of the language pickers. Codes are
// two-letter ISO 639-1 codes without region.
import type { UiLanguage } from "../i18n";

/** English names of the document languages, in code order. */
export const ENGLISH_LANGUAGE_NAMES: Readonly<Record<string, string>> = {
  aa: "Afar",
  ab: "Abkhazian",
  ae: "Avestan",
  af: "Afrikaans",
  ak: "Akan",
  am: "Amharic",
  an: "Aragonese",
  ar: "Arabic",
  as: "Assamese",
  av: "Avaric",
  ay: "Aymara",
  az: "Azerbaijani",
  ba: "Bashkir",
  be: "Belarusian",
  bg: "Bulgarian",
  bh: "Bihari",
  bi: "Bislama",
  bm: "Bambara",
  bn: "Bengali",
  bo: "Tibetan",
  br: "Breton",
  bs: "Bosnian",
  ca: "Catalan",
  ce: "Chechen",
  ch: "Chamorro",
  co: "Corsican",
  cr: "Cree",
  cs: "Czech",
  cu: "Church Slavic",
  cv: "Chuvash",
  cy: "Welsh",
  da: "Danish",
  de: "German",
  dv: "Divehi",
  dz: "Dzongkha",
  ee: "Ewe",
  el: "Greek",
  en: "English",
  eo: "Esperanto",
  es: "Spanish",
  et: "Estonian",
  eu: "Basque",
  fa: "Persian",
  ff: "Fulah",
  fi: "Finnish",
  fj: "Fijian",
  fo: "Faroese",
  fr: "French",
  fy: "Western Frisian",
  ga: "Irish",
  gd: "Scottish Gaelic",
  gl: "Galician",
  gn: "Guarani",
  gu: "Gujarati",
  gv: "Manx",
  ha: "Hausa",
  he: "Hebrew",
  hi: "Hindi",
  ho: "Hiri Motu",
  hr: "Croatian",
  ht: "Haitian Creole",
  hu: "Hungarian",
  hy: "Armenian",
  hz: "Herero",
  ia: "Interlingua",
  id: "Indonesian",
  ie: "Interlingue",
  ig: "Igbo",
  ii: "Sichuan Yi",
  ik: "Inupiaq",
  io: "Ido",
  is: "Icelandic",
  it: "Italian",
  iu: "Inuktitut",
  ja: "Japanese",
  jv: "Javanese",
  ka: "Georgian",
  kg: "Kongo",
  ki: "Kikuyu",
  kj: "Kuanyama",
  kk: "Kazakh",
  kl: "Greenlandic",
  km: "Khmer",
  kn: "Kannada",
  ko: "Korean",
  kr: "Kanuri",
  ks: "Kashmiri",
  ku: "Kurdish",
  kv: "Komi",
  kw: "Cornish",
  ky: "Kyrgyz",
  la: "Latin",
  lb: "Luxembourgish",
  lg: "Ganda",
  li: "Limburgish",
  ln: "Lingala",
  lo: "Lao",
  lt: "Lithuanian",
  lu: "Luba-Katanga",
  lv: "Latvian",
  mg: "Malagasy",
  mh: "Marshallese",
  mi: "Māori",
  mk: "Macedonian",
  ml: "Malayalam",
  mn: "Mongolian",
  mr: "Marathi",
  ms: "Malay",
  mt: "Maltese",
  my: "Burmese",
  na: "Nauru",
  nb: "Norwegian Bokmål",
  nd: "North Ndebele",
  ne: "Nepali",
  ng: "Ndonga",
  nl: "Dutch",
  nn: "Norwegian Nynorsk",
  no: "Norwegian",
  nr: "South Ndebele",
  nv: "Navajo",
  ny: "Chichewa",
  oc: "Occitan",
  oj: "Ojibwe",
  om: "Oromo",
  or: "Odia",
  os: "Ossetian",
  pa: "Punjabi",
  pi: "Pali",
  pl: "Polish",
  ps: "Pashto",
  pt: "Portuguese",
  qu: "Quechua",
  rm: "Romansh",
  rn: "Rundi",
  ro: "Romanian",
  ru: "Russian",
  rw: "Kinyarwanda",
  sa: "Sanskrit",
  sc: "Sardinian",
  sd: "Sindhi",
  se: "Northern Sami",
  sg: "Sango",
  si: "Sinhala",
  sk: "Slovak",
  sl: "Slovenian",
  sm: "Samoan",
  sn: "Shona",
  so: "Somali",
  sq: "Albanian",
  sr: "Serbian",
  ss: "Swati",
  st: "Southern Sotho",
  su: "Sundanese",
  sv: "Swedish",
  sw: "Swahili",
  ta: "Tamil",
  te: "Telugu",
  tg: "Tajik",
  th: "Thai",
  ti: "Tigrinya",
  tk: "Turkmen",
  tl: "Tagalog",
  tn: "Tswana",
  to: "Tongan",
  tr: "Turkish",
  ts: "Tsonga",
  tt: "Tatar",
  tw: "Twi",
  ty: "Tahitian",
  ug: "Uyghur",
  uk: "Ukrainian",
  ur: "Urdu",
  uz: "Uzbek",
  ve: "Venda",
  vi: "Vietnamese",
  vo: "Volapük",
  wa: "Walloon",
  wo: "Wolof",
  xh: "Xhosa",
  yi: "Yiddish",
  yo: "Yoruba",
  za: "Zhuang",
  zh: "Chinese",
  zu: "Zulu",
};

/** The document language codes, in order. */
export const LANGUAGE_CODES: readonly string[] = Object.keys(ENGLISH_LANGUAGE_NAMES);

/** Codes for which the pickers carry a name of their own when the platform names none. */
const PICKER_FALLBACK_CODES = new Set(["ar", "bg", "cs", "da", "de", "el", "en", "es", "et", "fa", "fi", "fr", "he", "hi", "hr", "hu", "id", "it", "ja", "ko", "lt", "lv", "ms", "nl", "no", "pl", "pt", "ro", "ru", "sk", "sl", "sr", "sv", "th", "tr", "uk", "vi", "zh"]);

const UI_LOCALES: Record<string, string> = { zh: "zh-CN", en: "en", de: "de", ja: "ja", ko: "ko", fr: "fr", es: "es" };

/** The locale in which languages are named for an interface language. */
export function localeForUiLanguage(uiLang: UiLanguage | string): string {
  return UI_LOCALES[uiLang] ?? uiLang;
}

/** The platform's name of `code` in `locale`; undefined when it has none or fails. */
function platformLanguageName(code: string, locale: string): string | undefined {
  try {
    const name = new Intl.DisplayNames([locale], { type: "language", fallback: "none" }).of(code);
    return name && name.toLowerCase() !== code.toLowerCase() ? name : undefined;
  } catch {
    return undefined;
  }
}

export function getLanguageName(code: string, uiLang: UiLanguage | string = "en"): string {
  const lower = code.toLowerCase();
  const english = ENGLISH_LANGUAGE_NAMES[lower];
  if (uiLang === "en" && english) return english;
  return platformLanguageName(lower, localeForUiLanguage(uiLang)) ?? english ?? code;
}

export function isDocumentLanguage(code: string): boolean {
  return Object.prototype.hasOwnProperty.call(ENGLISH_LANGUAGE_NAMES, code.toLowerCase());
}

export function normalizeLanguageCode(text: string): string {
  return text.trim().toLowerCase().split(/[-_]/)[0];
}

export function isPickerLanguage(code: string): boolean {
  return isDocumentLanguage(normalizeLanguageCode(code));
}

export function pickerLanguageName(code: string, locale = "en"): string {
  const normalized = normalizeLanguageCode(code);
  const named = platformLanguageName(normalized, locale);
  if (named) return named;
  return PICKER_FALLBACK_CODES.has(normalized) ? ENGLISH_LANGUAGE_NAMES[normalized] : normalized;
}

export interface LanguageOption {
  code: string;
  name: string;
}

const optionCache = new Map<string, LanguageOption[]>();

/** One option per known code, named in `locale`, sorted by name (base letters only). */
export function languageOptions(locale = "en"): LanguageOption[] {
  const cached = optionCache.get(locale);
  if (cached) return cached;
  const collator = new Intl.Collator(locale, { sensitivity: "base" });
  const options = LANGUAGE_CODES.map((code) => ({ code, name: pickerLanguageName(code, locale) }))
    .filter((option) => option.name.toLowerCase() !== option.code.toLowerCase())
    .sort((a, b) => collator.compare(a.name, b.name));
  optionCache.set(locale, options);
  return options;
}

/**
 * The options a search text shows: those whose name or code begins with it; when none
 * does, those whose name contains it; all of them without a search text.
 */
export function filterLanguageOptions(options: LanguageOption[], search: string): LanguageOption[] {
  const query = search.trim().toLowerCase();
  if (!query) return options;
  const starting = options.filter((o) => o.name.toLowerCase().startsWith(query) || o.code.startsWith(query));
  if (starting.length > 0) return starting;
  return options.filter((o) => o.name.toLowerCase().includes(query));
}
