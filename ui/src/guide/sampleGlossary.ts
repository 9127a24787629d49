// The sample glossary the practice workspace adds on the guide's terminology page.
export const SAMPLE_GLOSSARY_ID = "example-en-zh";
export const SAMPLE_GLOSSARY_NAME = "term";

const SAMPLE_TERMS: ReadonlyArray<readonly [string, string]> = [
  ["sensor", "传感器"],
  ["pressure sensor", "压力传感器"],
  ["power button", "电源按钮"],
];

export interface SampleGlossaryFile {
  id: string;
  name: string;
  size: number;
  termCount: number;
  uploadTime: number;
}

export interface SampleGlossaryTerm {
  id: string;
  source: string;
  target: string;
  fileId: string;
  fileName: string;
}

export function sampleGlossary(now: number = Date.now()): { file: SampleGlossaryFile; terms: SampleGlossaryTerm[] } {
  return {
    file: { id: SAMPLE_GLOSSARY_ID, name: SAMPLE_GLOSSARY_NAME, size: 0, termCount: SAMPLE_TERMS.length, uploadTime: now },
    terms: SAMPLE_TERMS.map(([source, target], index) => ({
      id: `${SAMPLE_GLOSSARY_ID}-${index}`,
      source,
      target,
      fileId: SAMPLE_GLOSSARY_ID,
      fileName: SAMPLE_GLOSSARY_NAME,
    })),
  };
}
