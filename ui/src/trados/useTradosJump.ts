// The results view's jump to a segment in Trados Studio: calls goto_trados_segment,
// tells the user about a reset filter, and when Trados Studio does not show the
// document offers the "Document Not Open in Trados" dialog.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { callCommand } from "../bridge";
import { formatLocalizedText, localizeText } from "../i18n";
import type { Segment } from "../results/model";

export interface GotoSegmentResult {
  activated: boolean;
  filterCleared: boolean;
}

export interface JumpDialogState {
  fileName: string;
  filePath: string;
  displayId: string;
  segmentId: string;
}

export interface TradosJumpInput {
  fileName: string;
  filePath?: string | null;
  segments: readonly Segment[];
  uiLang: string;
  setActiveSegmentId: (segmentId: string | null) => void;
}

export const JUMP_TOAST_MS = 1500;
const FILTER_TOAST_ID = "jump-filter-toast";
const JUMPING_MARK_MS = 600;

/** The text of a failure: the error itself when it is a text, else its message, else `fallback`. */
export function jumpErrorText(error: unknown, fallback: string): string {
  if (typeof error === "string") return error;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return fallback;
}

/** Drops a leading DOC_NOT_OPEN: or NOT_RUNNING: code and the spaces after it. */
export function stripJumpCode(text: string): string {
  return text.replace(/^(?:DOC_NOT_OPEN|NOT_RUNNING):\s*/, "");
}

/** The ID Trados Studio knows the segment by. */
export function tradosIdOf(segment: Segment | undefined, displayId: string): string {
  return segment?.tradosSegmentId || displayId;
}

function copyToClipboard(text: string) {
  void navigator.clipboard?.writeText(text).catch(() => undefined);
}

export function useTradosJump({ fileName, filePath, segments, uiLang, setActiveSegmentId }: TradosJumpInput) {
  const [jumpingSegmentId, setJumpingSegmentId] = useState<string | null>(null);
  const [useActiveDocument, setUseActiveDocument] = useState(false);
  const [dialog, setDialog] = useState<JumpDialogState | null>(null);
  const [dialogJumping, setDialogJumping] = useState(false);
  const [dialogOpening, setDialogOpening] = useState(false);

  // Another document: ask for the matching Trados document again.
  useEffect(() => {
    setUseActiveDocument(false);
    setDialog(null);
  }, [fileName, filePath]);

  const latest = useRef({ fileName, filePath, segments, uiLang, useActiveDocument });
  latest.current = { fileName, filePath, segments, uiLang, useActiveDocument };
  const clearMark = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(clearMark.current), []);

  const showFilterToast = useCallback((displayId: string, remembered: boolean) => {
    const text = remembered
      ? formatLocalizedText(
          latest.current.uiLang,
          "句段 #{0} 原已被筛选隐藏，已自动重置筛选并跳转（本次会话已记住直接跳转活动文档）",
          "Segment #{0} was hidden by filter; filter was reset to jump. (Remembered for this session)",
          displayId,
        )
      : formatLocalizedText(
          latest.current.uiLang,
          "句段 #{0} 原已被筛选隐藏，已自动重置筛选并跳转",
          "Segment #{0} was hidden by filter; filter was reset to jump.",
          displayId,
        );
    toast.info(text, { id: FILTER_TOAST_ID, duration: JUMP_TOAST_MS });
  }, []);

  const jumpToSegment = useCallback(
    (displayId: string, segmentId: string) => {
      const { fileName, filePath, segments, uiLang, useActiveDocument } = latest.current;
      const id = tradosIdOf(
        segments.find((segment) => segment.id === segmentId),
        displayId,
      );
      setJumpingSegmentId(segmentId);
      setActiveSegmentId(segmentId);
      const fallback = localizeText(uiLang, "Trados 跳转失败", "Trados jump failed");
      const call = useActiveDocument
        ? callCommand("goto_trados_segment", { segmentId: id, fileName: null, requireMatchingDoc: false })
        : callCommand("goto_trados_segment", {
            segmentId: id,
            fileName: fileName || null,
            requireMatchingDoc: true,
          });
      call
        .then((result) => {
          if (result?.filterCleared) showFilterToast(displayId, false);
        })
        .catch((error: unknown) => {
          const text = jumpErrorText(error, fallback);
          if (useActiveDocument) {
            console.error("Trados active jump failed:", error);
            toast.warning(stripJumpCode(text), { duration: JUMP_TOAST_MS });
          } else {
            console.error("Trados jump failed:", error);
            if (text.includes("DOC_NOT_OPEN") || (text.includes("NOT_RUNNING") && filePath)) {
              setDialog({
                fileName: fileName || localizeText(uiLang, "当前文档", "Current document"),
                filePath: filePath ?? "",
                displayId,
                segmentId,
              });
            } else {
              toast.warning(stripJumpCode(text), { duration: JUMP_TOAST_MS });
            }
          }
          copyToClipboard(id);
        })
        .finally(() => {
          clearTimeout(clearMark.current);
          clearMark.current = setTimeout(() => setJumpingSegmentId(null), JUMPING_MARK_MS);
        });
    },
    [setActiveSegmentId, showFilterToast],
  );

  const jumpInActiveDocument = useCallback(() => {
    if (!dialog) return;
    const { segments, uiLang } = latest.current;
    const id = tradosIdOf(
      segments.find((segment) => segment.id === dialog.segmentId),
      dialog.displayId,
    );
    setDialogJumping(true);
    callCommand("goto_trados_segment", { segmentId: id, fileName: null, requireMatchingDoc: false })
      .then((result) => {
        setUseActiveDocument(true);
        if (result?.filterCleared) {
          showFilterToast(dialog.displayId, true);
        } else {
          toast.success(
            formatLocalizedText(
              uiLang,
              "已跳转至当前活动文档句段 #{0}（本次会话后续将直接跳转，不再询问）",
              "Jumped to segment #{0} in active Trados document (Remembered for this session)",
              dialog.displayId,
            ),
            { duration: JUMP_TOAST_MS },
          );
        }
        setDialog(null);
      })
      .catch((error: unknown) => {
        console.error("Jump active doc failed:", error);
        toast.warning(stripJumpCode(jumpErrorText(error, localizeText(uiLang, "跳转失败", "Jump failed"))), {
          duration: JUMP_TOAST_MS,
        });
      })
      .finally(() => setDialogJumping(false));
  }, [dialog, showFilterToast]);

  const openInTrados = useCallback(() => {
    if (!dialog || !dialog.filePath) return;
    const { uiLang } = latest.current;
    setDialogOpening(true);
    callCommand("open_doc_in_trados", { filePath: dialog.filePath })
      .then(() => {
        toast.success(
          formatLocalizedText(
            uiLang,
            "已在 Trados 中打开【{0}】，请待加载完毕后再次点击跳转。",
            'Requested Trados to open "{0}". Click jump again once loaded.',
            dialog.fileName,
          ),
          { duration: JUMP_TOAST_MS },
        );
        setDialog(null);
      })
      .catch((error: unknown) => {
        toast.error(jumpErrorText(error, localizeText(uiLang, "打开 Trados 失败", "Failed to open Trados")), {
          duration: JUMP_TOAST_MS,
        });
      })
      .finally(() => setDialogOpening(false));
  }, [dialog]);

  return {
    jumpToSegment,
    jumpingSegmentId,
    dialogProps: {
      dialog,
      uiLang,
      jumping: dialogJumping,
      opening: dialogOpening,
      onJumpInActiveDocument: jumpInActiveDocument,
      onCancel: () => setDialog(null),
      onOpenInTrados: openInTrados,
    },
  };
}
