// "Document Not Open in Trados": offered when a jump finds no Trados Studio window for
// the open document. Jump in whatever document Trados Studio shows (remembered for
// this document), cancel, or ask the desktop to open the file in Trados Studio.
import { formatLocalizedText, localizeText } from "../i18n";
import type { JumpDialogState } from "./useTradosJump";

export interface DocumentNotOpenDialogProps {
  dialog: JumpDialogState | null;
  uiLang: string;
  jumping: boolean;
  opening: boolean;
  onJumpInActiveDocument: () => void;
  onCancel: () => void;
  onOpenInTrados: () => void;
}

export function DocumentNotOpenDialog({
  dialog,
  uiLang,
  jumping,
  opening,
  onJumpInActiveDocument,
  onCancel,
  onOpenInTrados,
}: DocumentNotOpenDialogProps) {
  if (!dialog) return null;
  const busy = jumping || opening;
  const t = (zh: string, en: string) => localizeText(uiLang, zh, en);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40" data-guide-modal>
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="trados-doc-dialog-title"
        className="w-[480px] max-w-[90vw] rounded-xl bg-white p-5 text-sm text-[#141414] shadow-xl"
      >
        <h2 id="trados-doc-dialog-title" className="mb-3 text-base font-semibold">
          {t("Trados 当前未打开此文档", "Document Not Open in Trados")}
        </h2>
        <p className="mb-3">
          {formatLocalizedText(
            uiLang,
            "未在 Trados Studio 中检测到已打开的【{0}】。是否由 Sorvantide 自动在 Trados 中打开该文件？",
            'Trados Studio does not have "{0}" open. Would you like Sorvantide to open it in Trados for you?',
            dialog.fileName,
          )}
        </p>
        {dialog.filePath && (
          <div className="mb-3 select-text break-all rounded-md bg-black/5 p-2 font-mono text-xs" data-trados-file-path>
            {dialog.filePath}
          </div>
        )}
        <p className="mb-4 text-xs text-black/60">
          {t(
            "💡 选择「跳转当前活动文档」后，本次文件会话将自动记住该设置，后续点击句段直接跳转。",
            '💡 Selecting "Jump in Active Document" will be remembered for the rest of this file session.',
          )}
        </p>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            className="rounded-md border border-black/15 px-3 py-1.5 disabled:opacity-50"
            disabled={busy}
            onClick={onJumpInActiveDocument}
          >
            {jumping ? t("正在跳转…", "Jumping…") : t("跳转当前活动文档", "Jump in Active Document")}
          </button>
          <button
            type="button"
            className="rounded-md border border-black/15 px-3 py-1.5 disabled:opacity-50"
            disabled={busy}
            onClick={onCancel}
          >
            {t("取消", "Cancel")}
          </button>
          <button
            type="button"
            className="rounded-md bg-[#141414] px-3 py-1.5 text-white disabled:opacity-50"
            disabled={busy || !dialog.filePath}
            onClick={onOpenInTrados}
          >
            {opening ? t("正在打开…", "Opening…") : t("在 Trados 中打开", "Open in Trados")}
          </button>
        </div>
      </div>
    </div>
  );
}
