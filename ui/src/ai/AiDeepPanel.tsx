// The run-control panel's AI section: the batch-size slider over the precision presets,
// what the batch size changes, and the run button that turns into a progress counter
// with a cancel button while the review runs.
import { useEffect, useRef, useState } from "react";
import { Sparkles, X } from "lucide-react";
import { checkPageTexts, formatLocalizedText, isUiLanguage, localizeText, type UiLanguage } from "../i18n";
import { PRECISION_BATCH_SIZES } from "./reviewRun";

export interface AiDeepPanelProps {
  uiLang: UiLanguage;
  segmentsCount: number;
  isAIAnalyzing: boolean;
  aiProgress: { current: number; total: number };
  precision: number;
  batchConfig: { batchSize: number };
  showPrecision?: boolean;
  onPrecisionChange: (precision: number) => void;
  onRunAIQA: () => void;
  onCancelAIQA?: () => void;
}

const TICK_POSITIONS = ["0%", "25%", "50%", "75%", "100%"];

function BatchSizeInfo({ uiLang, size }: { uiLang: UiLanguage; size: number }) {
  const say = (zh: string, en: string) => localizeText(uiLang, zh, en);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const show = (delay: number) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setOpen(true), delay);
  };
  const hide = () => {
    if (timer.current) clearTimeout(timer.current);
    setOpen(false);
  };
  const lines: [string, string][] = [
    [
      say("审校", "Review"),
      say(
        "较小批次可能更关注句子细节；较大批次能为跨句检查提供更多上下文。准确度不会随批次大小自动提高。",
        "Smaller batches may focus more on sentence details; larger batches provide more context for cross-sentence checks. Accuracy does not automatically increase with batch size.",
      ),
    ],
    [
      say("Token", "Tokens"),
      say(
        "较小批次会产生更多请求，并重复发送提示词和术语，通常消耗更多输入 Token；较大批次可减少重复开销。",
        "Smaller batches create more requests and repeat prompts and terminology, usually using more input tokens; larger batches reduce repeated overhead.",
      ),
    ],
    [say("上限", "Limit"), formatLocalizedText(uiLang, "每批最多 {0} 个句段；长文本可能使实际数量减少。", "Up to {0} segments per batch; long text may reduce the actual count.", size)],
  ];
  return (
    <span className="relative inline-flex">
      <button
        type="button"
        aria-label={say("批次大小说明", "Batch size information")}
        className="flex h-4 w-4 items-center justify-center rounded-full border border-black/30 text-[9px] font-bold text-black/60"
        onMouseEnter={() => show(300)}
        onMouseLeave={hide}
        onFocus={() => show(0)}
        onBlur={hide}
      >
        !
      </button>
      {open && (
        <span role="tooltip" className="pointer-events-none absolute left-5 top-0 z-50 w-64 rounded-md bg-[#141414] p-2 text-[11px] leading-snug text-white shadow-lg">
          {lines.map(([label, text]) => (
            <span key={label} className="block">
              <strong>{label}</strong>：{text}
            </span>
          ))}
        </span>
      )}
    </span>
  );
}

export function AiDeepPanel({
  uiLang,
  segmentsCount,
  isAIAnalyzing,
  aiProgress,
  precision,
  batchConfig,
  showPrecision = true,
  onPrecisionChange,
  onRunAIQA,
  onCancelAIQA,
}: AiDeepPanelProps) {
  const say = (zh: string, en: string) => localizeText(uiLang, zh, en);
  const cancelText = checkPageTexts[isUiLanguage(uiLang) ? uiLang : "en"].cancel;
  return (
    <div className="flex flex-col gap-2" data-ai-deep-panel>
      <h3 className="flex items-center gap-1 text-xs text-black/60">
        <Sparkles size={12} aria-hidden />
        {say("AI 深度", "AI Deep")}
      </h3>
      {showPrecision && (
        <div className="flex flex-col gap-1">
          <div className="flex items-center gap-1 text-xs">
            <span>{say("AI 批次大小", "AI batch size")}</span>
            <BatchSizeInfo uiLang={uiLang} size={batchConfig.batchSize} />
          </div>
          <input
            type="range"
            min={1}
            max={5}
            step={1}
            value={precision}
            disabled={isAIAnalyzing}
            aria-label={say("AI 批次大小", "AI batch size")}
            onChange={(event) => onPrecisionChange(Math.round(Number(event.target.value)))}
            className="w-full"
            data-ai-precision
          />
          <div className="relative h-4 text-[10px] text-black/60" aria-hidden>
            {PRECISION_BATCH_SIZES.map((size, index) => (
              <span
                key={size}
                className={`absolute ${index + 1 === precision ? "font-bold text-black" : ""}`}
                style={{
                  left: TICK_POSITIONS[index],
                  transform: index === 0 ? "none" : index === 4 ? "translateX(-100%)" : "translateX(-50%)",
                }}
              >
                {size}
              </span>
            ))}
          </div>
          <div className="text-right text-[11px] text-black/60" data-ai-batch-limit>
            {formatLocalizedText(uiLang, "每批最多 {0} 个句段", "Up to {0} segments/batch", batchConfig.batchSize)}
          </div>
        </div>
      )}
      <div data-guide="run-ai" className="flex items-center justify-end gap-2">
        {isAIAnalyzing ? (
          <>
            <button type="button" disabled className="rounded-md bg-[#141414] px-3 py-1 text-xs whitespace-nowrap text-white" data-ai-progress>
              {aiProgress.total > 0 ? `${aiProgress.current}/${aiProgress.total}` : say("运行中", "Analyzing")}
            </button>
            {onCancelAIQA && (
              <button
                type="button"
                title={cancelText}
                aria-label={cancelText}
                className="rounded-md bg-red-600 px-2 py-1 text-xs text-white"
                onClick={onCancelAIQA}
                data-ai-cancel
              >
                <X size={12} aria-hidden />
              </button>
            )}
          </>
        ) : (
          <button
            type="button"
            title={say("运行 AI 深度审查", "Run AI deep QA")}
            disabled={segmentsCount === 0}
            className="rounded-md bg-[#141414] px-3 py-1 text-xs whitespace-nowrap text-white disabled:opacity-40"
            onClick={onRunAIQA}
            data-ai-run
          >
            {say("运行 AI 检查", "Run AI check")}
          </button>
        )}
      </div>
    </div>
  );
}
