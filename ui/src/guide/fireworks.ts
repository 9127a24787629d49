// The completion celebration's geometry: two bursts of fourteen dots around a point.
export const FIREWORK_DOTS = 14;
export const FIREWORK_COLOURS = ["#74B9FF", "#82E8B0", "#D2A5FF", "#FFD479"] as const;
export const FIREWORK_DURATION_MS = 1200;
export const CELEBRATION_MS = 1600;

export interface FireworkDot {
  /** Burst centre, relative to the celebration point. */
  originX: number;
  originY: number;
  /** Where the dot ends, relative to its burst centre. */
  dx: number;
  dy: number;
  colour: string;
  delayMs: number;
}

const BURSTS = [
  { x: -110, y: -20, delayMs: 0 },
  { x: 110, y: -80, delayMs: 200 },
];

export function fireworkDots(): FireworkDot[] {
  const dots: FireworkDot[] = [];
  BURSTS.forEach((burst, b) => {
    for (let i = 0; i < FIREWORK_DOTS; i++) {
      const angle = (i * 2 * Math.PI) / FIREWORK_DOTS;
      const distance = 140 + (i % 3) * 55;
      dots.push({
        originX: burst.x,
        originY: burst.y,
        dx: Math.cos(angle) * distance,
        dy: Math.sin(angle) * distance,
        colour: FIREWORK_COLOURS[(b * FIREWORK_DOTS + i) % FIREWORK_COLOURS.length],
        delayMs: burst.delayMs,
      });
    }
  });
  return dots;
}
