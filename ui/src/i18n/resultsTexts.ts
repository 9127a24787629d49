// The results view's dictionary: one record per interface language, all with the same keys.
// Five entries are built from one argument; each language places it where it needs it.
import type { UiLanguage } from "./uiLanguage";

export interface AiCategoryNames {
  terminology: string;
  grammar: string;
  omission: string;
  fluency: string;
  source: string;
  punctuation: string;
  style: string;
  accuracy: string;
}

export interface ResultsTexts {
  /** The language name that AI prompts ask answers in. */
  outputLanguage: string;
  segments: string;
  noSegments: string;
  uploadHint: string;
  noIssues: string;
  jumpToTrados: string;
  analysisComplete: string;
  exportFailed: (error: string) => string;
  quotaError: string;
  invalidKey: (service: string) => string;
  truncatedBatch: (batch: string | number) => string;
  localAnalysisComplete: (count: string | number) => string;
  tagsAndFormulas: string;
  tagCompact: string;
  tagFull: string;
  issueCategories: string;
  allCategories: string;
  ignoreIssue: string;
  ignoredCount: (count: string | number) => string;
  restoreIgnored: string;
  ignoreTooltip: string;
  toggleSidebar: string;
  categories: AiCategoryNames;
}

export const resultsTexts: Readonly<Record<UiLanguage, ResultsTexts>> = {
  zh: {
    outputLanguage: "Simplified Chinese (简体中文)",
    segments: "句段",
    noSegments: "暂无句段",
    uploadHint: "上传 SDLXLIFF 文件后，可在此查看其句段。",
    noIssues: "没有符合此筛选条件的问题",
    jumpToTrados: "点击在 Trados 中跳转到此句段（快捷键：G）",
    analysisComplete: "分析完成。",
    exportFailed: (e) => `导出失败：${e}`,
    quotaError: "AI 请求被限流或额度已用尽，请稍后重试。",
    invalidKey: (e) => `${e} API 密钥无效或认证失败，请在模型设置中检查密钥。`,
    truncatedBatch: (e) => `第 ${e} 批因 AI 响应不完整而失败，请重试。`,
    localAnalysisComplete: (e) => `本地规则检查完成：发现 ${e} 个问题。`,
    tagsAndFormulas: "标签与公式",
    tagCompact: "精简",
    tagFull: "完整",
    issueCategories: "分类",
    allCategories: "全部问题",
    ignoreIssue: "忽略",
    ignoredCount: (e) => `已忽略 ${e} 个`,
    restoreIgnored: "恢复已忽略",
    ignoreTooltip: "在当前会话中忽略此问题（快捷键：D）",
    toggleSidebar: "显示/隐藏分类面板",
    categories: {
      terminology: "术语",
      grammar: "语法与拼写",
      omission: "漏译或增译",
      fluency: "流畅度",
      source: "原文错误",
      punctuation: "标点与空格",
      style: "语气与风格",
      accuracy: "准确性",
    },
  },
  en: {
    outputLanguage: "English",
    segments: "Segments",
    noSegments: "No segments yet",
    uploadHint: "Upload an SDLXLIFF file to view its segments here.",
    noIssues: "No issues match this filter",
    jumpToTrados: "Click to jump to this segment in Trados (Shortcut: G)",
    analysisComplete: "Analysis complete.",
    exportFailed: (e) => `Export failed: ${e}`,
    quotaError: "The AI request was rate-limited or the quota is exhausted. Please try again later.",
    invalidKey: (e) => `${e} API key is invalid or authentication failed. Check the key in Model Settings.`,
    truncatedBatch: (e) => `Batch ${e} failed because the AI response was incomplete. Please retry.`,
    localAnalysisComplete: (e) => `Local rule checks completed: ${e} issue(s) found.`,
    tagsAndFormulas: "Tags & Formulas",
    tagCompact: "Compact",
    tagFull: "Full",
    issueCategories: "Categories",
    allCategories: "All Issues",
    ignoreIssue: "Ignore",
    ignoredCount: (e) => `${e} ignored`,
    restoreIgnored: "Restore ignored",
    ignoreTooltip: "Ignore this issue in current session (Shortcut: D)",
    toggleSidebar: "Toggle categories panel",
    categories: {
      terminology: "Terminology",
      grammar: "Grammar and spelling",
      omission: "Omission or addition",
      fluency: "Fluency",
      source: "Source error",
      punctuation: "Punctuation and spacing",
      style: "Tone and style",
      accuracy: "Accuracy",
    },
  },
  de: {
    outputLanguage: "German (Deutsch)",
    segments: "Segmente",
    noSegments: "Noch keine Segmente",
    uploadHint: "Laden Sie eine SDLXLIFF-Datei hoch, um ihre Segmente hier anzuzeigen.",
    noIssues: "Keine Probleme entsprechen diesem Filter",
    jumpToTrados: "Klicken, um in Trados zu diesem Segment zu springen (Tastenkürzel: G)",
    analysisComplete: "Analyse abgeschlossen.",
    exportFailed: (e) => `Export fehlgeschlagen: ${e}`,
    quotaError: "Die KI-Anfrage wurde gedrosselt oder das Kontingent ist aufgebraucht. Bitte versuchen Sie es später erneut.",
    invalidKey: (e) => `Der ${e}-API-Schlüssel ist ungültig oder die Authentifizierung ist fehlgeschlagen. Prüfen Sie den Schlüssel in den Modelleinstellungen.`,
    truncatedBatch: (e) => `Stapel ${e} ist fehlgeschlagen, weil die KI-Antwort unvollständig war. Bitte erneut versuchen.`,
    localAnalysisComplete: (e) => `Lokale Regelprüfungen abgeschlossen: ${e} Problem(e) gefunden.`,
    tagsAndFormulas: "Tags & Formeln",
    tagCompact: "Kompakt",
    tagFull: "Vollständig",
    issueCategories: "Kategorien",
    allCategories: "Alle Probleme",
    ignoreIssue: "Ignorieren",
    ignoredCount: (e) => `${e} ignoriert`,
    restoreIgnored: "Ignorierte wiederherstellen",
    ignoreTooltip: "Dieses Problem in der aktuellen Sitzung ignorieren (Tastenkürzel: D)",
    toggleSidebar: "Kategorienbereich ein-/ausblenden",
    categories: {
      terminology: "Terminologie",
      grammar: "Grammatik und Rechtschreibung",
      omission: "Auslassung oder Hinzufügung",
      fluency: "Sprachfluss",
      source: "Fehler im Ausgangstext",
      punctuation: "Zeichensetzung und Leerzeichen",
      style: "Ton und Stil",
      accuracy: "Genauigkeit",
    },
  },
  ja: {
    outputLanguage: "Japanese (日本語)",
    segments: "セグメント",
    noSegments: "セグメントはまだありません",
    uploadHint: "SDLXLIFF ファイルをアップロードすると、ここにセグメントが表示されます。",
    noIssues: "このフィルターに一致する問題はありません",
    jumpToTrados: "クリックして Trados でこのセグメントにジャンプ（ショートカット: G）",
    analysisComplete: "分析が完了しました。",
    exportFailed: (e) => `エクスポートに失敗しました: ${e}`,
    quotaError: "AI リクエストがレート制限されたか、クォータを使い切りました。しばらくしてからもう一度お試しください。",
    invalidKey: (e) => `${e} の API キーが無効か、認証に失敗しました。モデル設定でキーを確認してください。`,
    truncatedBatch: (e) => `AI の応答が不完全だったため、バッチ ${e} が失敗しました。再試行してください。`,
    localAnalysisComplete: (e) => `ローカルルールチェックが完了しました：${e} 件の問題が見つかりました。`,
    tagsAndFormulas: "タグと数式",
    tagCompact: "簡易",
    tagFull: "完全",
    issueCategories: "カテゴリ",
    allCategories: "すべての問題",
    ignoreIssue: "無視",
    ignoredCount: (e) => `${e} 件を無視`,
    restoreIgnored: "無視した項目を復元",
    ignoreTooltip: "現在のセッションでこの問題を無視（ショートカット: D）",
    toggleSidebar: "カテゴリパネルの表示を切り替え",
    categories: {
      terminology: "用語",
      grammar: "文法とスペル",
      omission: "訳抜けまたは付け足し",
      fluency: "流暢さ",
      source: "原文の誤り",
      punctuation: "句読点とスペース",
      style: "トーンとスタイル",
      accuracy: "正確性",
    },
  },
  ko: {
    outputLanguage: "Korean (한국어)",
    segments: "세그먼트",
    noSegments: "아직 세그먼트가 없습니다",
    uploadHint: "SDLXLIFF 파일을 업로드하면 여기에 세그먼트가 표시됩니다.",
    noIssues: "이 필터와 일치하는 문제가 없습니다",
    jumpToTrados: "클릭하여 Trados에서 이 세그먼트로 이동(단축키: G)",
    analysisComplete: "분석이 완료되었습니다.",
    exportFailed: (e) => `내보내기 실패: ${e}`,
    quotaError: "AI 요청이 속도 제한에 걸렸거나 할당량이 소진되었습니다. 나중에 다시 시도하세요.",
    invalidKey: (e) => `${e} API 키가 잘못되었거나 인증에 실패했습니다. 모델 설정에서 키를 확인하세요.`,
    truncatedBatch: (e) => `AI 응답이 불완전하여 배치 ${e}이(가) 실패했습니다. 다시 시도하세요.`,
    localAnalysisComplete: (e) => `로컬 규칙 검사 완료: 문제 ${e}개를 찾았습니다.`,
    tagsAndFormulas: "태그 및 수식",
    tagCompact: "간단히",
    tagFull: "전체",
    issueCategories: "범주",
    allCategories: "모든 문제",
    ignoreIssue: "무시",
    ignoredCount: (e) => `${e}개 무시됨`,
    restoreIgnored: "무시한 항목 복원",
    ignoreTooltip: "현재 세션에서 이 문제 무시(단축키: D)",
    toggleSidebar: "범주 패널 표시/숨기기",
    categories: {
      terminology: "용어",
      grammar: "문법 및 맞춤법",
      omission: "누락 또는 추가",
      fluency: "자연스러움",
      source: "원문 오류",
      punctuation: "문장 부호 및 공백",
      style: "어조 및 문체",
      accuracy: "정확성",
    },
  },
  fr: {
    outputLanguage: "French (français)",
    segments: "Segments",
    noSegments: "Aucun segment pour l’instant",
    uploadHint: "Importez un fichier SDLXLIFF pour afficher ses segments ici.",
    noIssues: "Aucun problème ne correspond à ce filtre",
    jumpToTrados: "Cliquez pour atteindre ce segment dans Trados (raccourci : G)",
    analysisComplete: "Analyse terminée.",
    exportFailed: (e) => `Échec de l’exportation : ${e}`,
    quotaError: "La requête IA a été limitée ou le quota est épuisé. Veuillez réessayer plus tard.",
    invalidKey: (e) => `La clé API ${e} n’est pas valide ou l’authentification a échoué. Vérifiez la clé dans les paramètres du modèle.`,
    truncatedBatch: (e) => `Le lot ${e} a échoué, car la réponse de l’IA était incomplète. Veuillez réessayer.`,
    localAnalysisComplete: (e) => `Vérifications des règles locales terminées : ${e} problème(s) détecté(s).`,
    tagsAndFormulas: "Balises et formules",
    tagCompact: "Compact",
    tagFull: "Complet",
    issueCategories: "Catégories",
    allCategories: "Tous les problèmes",
    ignoreIssue: "Ignorer",
    ignoredCount: (e) => `${e} ignoré(s)`,
    restoreIgnored: "Restaurer les éléments ignorés",
    ignoreTooltip: "Ignorer ce problème pendant la session en cours (raccourci : D)",
    toggleSidebar: "Afficher/masquer le panneau des catégories",
    categories: {
      terminology: "Terminologie",
      grammar: "Grammaire et orthographe",
      omission: "Omission ou ajout",
      fluency: "Fluidité",
      source: "Erreur dans la source",
      punctuation: "Ponctuation et espacement",
      style: "Ton et style",
      accuracy: "Exactitude",
    },
  },
  es: {
    outputLanguage: "Spanish (español)",
    segments: "Segmentos",
    noSegments: "Aún no hay segmentos",
    uploadHint: "Cargue un archivo SDLXLIFF para ver aquí sus segmentos.",
    noIssues: "Ningún problema coincide con este filtro",
    jumpToTrados: "Haga clic para saltar a este segmento en Trados (atajo: G)",
    analysisComplete: "Análisis completado.",
    exportFailed: (e) => `Error al exportar: ${e}`,
    quotaError: "La solicitud de IA se limitó o se agotó la cuota. Inténtelo de nuevo más tarde.",
    invalidKey: (e) => `La clave de API de ${e} no es válida o falló la autenticación. Revise la clave en Configuración del modelo.`,
    truncatedBatch: (e) => `El lote ${e} falló porque la respuesta de la IA estaba incompleta. Vuelva a intentarlo.`,
    localAnalysisComplete: (e) => `Comprobaciones de reglas locales completadas: ${e} problema(s) encontrado(s).`,
    tagsAndFormulas: "Etiquetas y fórmulas",
    tagCompact: "Compacto",
    tagFull: "Completo",
    issueCategories: "Categorías",
    allCategories: "Todos los problemas",
    ignoreIssue: "Ignorar",
    ignoredCount: (e) => `${e} ignorado(s)`,
    restoreIgnored: "Restaurar ignorados",
    ignoreTooltip: "Ignorar este problema en la sesión actual (atajo: D)",
    toggleSidebar: "Mostrar u ocultar el panel de categorías",
    categories: {
      terminology: "Terminología",
      grammar: "Gramática y ortografía",
      omission: "Omisión o adición",
      fluency: "Fluidez",
      source: "Error en el origen",
      punctuation: "Puntuación y espaciado",
      style: "Tono y estilo",
      accuracy: "Precisión",
    },
  },
};
