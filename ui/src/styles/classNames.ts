import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

export type { ClassValue };

/** Joins truthy classes; of two conflicting utility classes the later one wins. */
export function mergeClassNames(...inputs: ClassValue[]): string {
  return twMerge(clsx(inputs));
}

export type GlassVariant = "regular" | "clear";

/** The frosted-surface classes for a variant, followed by any extra classes. */
export function glassClassName(variant: GlassVariant = "regular", ...extra: Array<string | false | null | undefined>): string {
  return ["sorvantide-liquid-glass", `sorvantide-liquid-glass--${variant}`, ...extra].filter(Boolean).join(" ");
}
