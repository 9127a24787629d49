// The brand's sofa outline (72 x 22 units): drawn under the name in the title bar and in
// saved reports.
export const BRAND_SOFA_VIEW_BOX = "0 0 72 22";
export const BRAND_SOFA_STROKE = "#4C83B6";
export const BRAND_SOFA_PATHS: readonly string[] = [
  "M10 13.5V9.8C10 8.3 11.1 7.2 12.6 7.2h46.8c1.5 0 2.6 1.1 2.6 2.6v3.7",
  "M10 15.2c0-1.7-1.2-2.9-2.9-2.9S4.2 13.5 4.2 15.2v3.3c0 .8.6 1.4 1.4 1.4h60.8c.8 0 1.4-.6 1.4-1.4v-3.3c0-1.7-1.2-2.9-2.9-2.9S62 13.5 62 15.2",
  "M10 16.4h52",
  "M8 19.9v1.6M64 19.9v1.6",
];
