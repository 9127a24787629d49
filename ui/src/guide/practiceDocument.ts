// The built-in English → Chinese practice document the guide opens as
// "template.sdlxliff". Loaded on demand (dynamic import) so the main bundle does not
// carry it. Each unit holds one case the practice or the local rules point at.

/** One unit's texts; `<b>…</b>` marks the bold tag pair (tag 1). */
interface PracticeUnit {
  source: string;
  target: string;
  locked?: boolean;
}

const PRACTICE_UNITS: PracticeUnit[] = [
  { source: "RELATED APPLICATIONS", target: "相关申请" },
  { source: "The temperature is 25 °C.", target: "温度为20 °C。" },
  { source: "The cable is 10 mm long.", target: "电缆长10 cm。" },
  { source: "Set the voltage to -5 V.", target: "将电压设为5 V。" },
  { source: "Keep the USB connector dry.", target: "保持连接器干燥。" },
  { source: "Open the SmartLink settings.", target: "打开智能连接设置。" },
  { source: "Press the power button.", target: "按下电源电源按钮。" },
  { source: "Read the safety notice:", target: "阅读安全须知。" },
  { source: "Check the battery status:", target: "检查电池状态。" },
  { source: "Review the connection details:", target: "查看连接详情。" },
  { source: "Connect the sensor.", target: "连接传感器。" },
  { source: "Connect the sensor.", target: "连接感应器。" },
  { source: "Disconnect the sensor.", target: "连接传感器。" },
  { source: "Read the <b>warning</b> before use.", target: "使用前请阅读警告。" },
  { source: "Press <b>Start</b> to continue.", target: "按下<b>开始</b>以继续。" },
  { source: "Inspect connector A1.", target: "检查连接器A2。" },
  { source: "Contact support@example.com for help.", target: "如需帮助，请联系service@example.com。" },
  { source: "Do not remove the cover while the device is running.", target: "设备运行时请取下盖板。" },
  { source: "Save your changes before closing.", target: "" },
  { source: "The locked reference value is 100.", target: "锁定的参考值为200。", locked: true },
  { source: "Welcome to the device guide.", target: "欢迎阅读设备指南。" },
  { source: "Use the pressure sensor to measure the inlet pressure.", target: "使用压力探头测量入口压力。" },
];

function escapeXml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

/** Escapes a unit's text and turns its `<b>…</b>` marks into the tag-1 `g` pair. */
function inlineXml(text: string): string {
  return text
    .split(/(<b>|<\/b>)/)
    .map((part) => (part === "<b>" ? '<g id="1">' : part === "</b>" ? "</g>" : escapeXml(part)))
    .join("");
}

function unitXml(unit: PracticeUnit, index: number): string {
  const n = index + 1;
  const source = inlineXml(unit.source);
  const target = inlineXml(unit.target);
  const segDef = unit.locked
    ? `<sdl:seg id="${n}" conf="Translated" locked="true"/>`
    : `<sdl:seg id="${n}" conf="Translated"/>`;
  return [
    `<trans-unit id="demo-${n}">`,
    `<source>${source}</source>`,
    `<seg-source><mrk mtype="seg" mid="${n}">${source}</mrk></seg-source>`,
    `<target><mrk mtype="seg" mid="${n}">${target}</mrk></target>`,
    `<sdl:seg-defs>${segDef}</sdl:seg-defs>`,
    `</trans-unit>`,
  ].join("\n");
}

export function buildPracticeDocument(): string {
  return [
    '<?xml version="1.0" encoding="utf-8"?>',
    '<xliff xmlns="urn:oasis:names:tc:xliff:document:1.2" xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" version="1.2" sdl:version="1.0">',
    '<file original="Sorvantide practice document" datatype="plaintext" source-language="en-US" target-language="zh-CN">',
    "<header>",
    '<tag-defs xmlns="http://sdl.com/FileTypes/SdlXliff/1.0">',
    '<tag id="1"><bpt name="Bold">&lt;b&gt;</bpt><ept>&lt;/b&gt;</ept></tag>',
    "</tag-defs>",
    "</header>",
    "<body>",
    ...PRACTICE_UNITS.map(unitXml),
    "</body>",
    "</file>",
    "</xliff>",
    "",
  ].join("\n");
}

export const PRACTICE_DOCUMENT_NAME = "template.sdlxliff";
export const PRACTICE_DOCUMENT_TYPE = "application/xml";

const practiceDocument = buildPracticeDocument();
export default practiceDocument;
