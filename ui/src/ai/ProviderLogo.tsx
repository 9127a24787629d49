// A provider's mark in the settings button and picker: a coloured badge with the brand's
// initial, and for an unrecognised endpoint the grey placeholder with two white
// horizontal and two white vertical strokes.
import type { BrandId } from "./branding";

const COLOURS: Record<BrandId, string> = {
  azure: "#0078d4",
  openrouter: "#6467f2",
  claude: "#d97757",
  deepseek: "#4d6bfe",
  gemini: "#1a73e8",
  glm: "#3859ff",
  kimi: "#111111",
  minimax: "#e2167e",
  qwen: "#615ced",
  xai: "#000000",
  openai: "#10a37f",
  custom: "#9ca3af",
};

const INITIALS: Record<BrandId, string> = {
  azure: "A",
  openrouter: "OR",
  claude: "C",
  deepseek: "D",
  gemini: "G",
  glm: "Z",
  kimi: "K",
  minimax: "M",
  qwen: "Q",
  xai: "x",
  openai: "O",
  custom: "",
};

export function ProviderLogo({ brand, size = 16 }: { brand: BrandId; size?: number }) {
  if (brand === "custom") {
    return (
      <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden data-provider-logo="custom">
        <rect width="16" height="16" rx="4" fill={COLOURS.custom} />
        <path d="M4 6h8M4 10h8M6 4v8M10 4v8" stroke="white" strokeWidth="1.3" strokeLinecap="round" />
      </svg>
    );
  }
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden data-provider-logo={brand}>
      <rect width="16" height="16" rx="4" fill={COLOURS[brand]} />
      <text x="8" y="11.5" textAnchor="middle" fontSize={INITIALS[brand].length > 1 ? 6.5 : 9} fontWeight="700" fill="white" fontFamily="sans-serif">
        {INITIALS[brand]}
      </text>
    </svg>
  );
}
