// The guide's texts in the seven interface languages. English is the reference; the
// practice instructions name the practice document's own cases (RELATED APPLICATIONS,
// SmartLink), which stay as they are in every language.
import type { UiLanguage } from "../i18n";

export interface GuideTexts {
  getStarted: string;
  back: string;
  next: string;
  skip: string;
  startPractice: string;
  continueWithoutTerms: string;
  finish: string;
  titles: [string, string, string, string, string];
  importTips: [string, string, string];
  glossaryTips: [string, string, string];
  /** Phrases of the terminology tips shown in bold. */
  glossaryBold: string[];
  checkTips: [string, string, string, string];
  reviewNoIssues: string;
  reviewFilter: string;
  reviewEngines: string;
  reviewIgnoring: string;
  reviewWhitelist: string;
  shortcuts: { key: string; text: string }[];
  shortcutNote: string;
  exportTip: string;
  practice: [string, string, string, string, string, string, string];
  selectUppercaseFirst: string;
  selectCamelFirst: string;
  practiceComplete: string;
}

const en: GuideTexts = {
  getStarted: "Getting started",
  back: "Back",
  next: "Next",
  skip: "Skip",
  startPractice: "Start practice",
  continueWithoutTerms: "Continue without terminology",
  finish: "Get started",
  titles: ["Import a document", "Add and edit terminology", "Choose your checks", "Review the results", "Export a report"],
  importTips: [
    "Confirm the source language, target language and domain.",
    "The guide loads the built-in example automatically. Your original workspace returns when you exit.",
    "Select Ignore locked segments to check only unlocked content.",
  ],
  glossaryTips: [
    "Import .xlsx, .xls, .csv or .sdltb files; multiple glossaries are supported. Importing .sdltb uses Glossary Converter: you are asked for GlossaryConverter.exe the first time.",
    "Open the glossary preview to search or add terms. Double-click an entry to edit the source and target; changes take effect immediately.",
    "Enable regex terminology matching for variants. Edit source and target regular expressions directly in the glossary.",
  ],
  glossaryBold: ["Double-click", "Edit source and target regular expressions directly"],
  checkTips: [
    "Click Run for local QA. Continue automatically when the check finishes.",
    "Local rules: check numbers, units, punctuation and tags.",
    "LanguageTool: check spelling and grammar after installing the language pack.",
    "AI checks: review meaning and translation quality after configuring a provider and API key.",
  ],
  reviewNoIssues: "Check complete: no issues found.",
  reviewFilter: "Filter results by category on the right and review highlighted text in the bilingual segments.",
  reviewEngines: "Choose Local / LT / AI, then filter by category, severity or issues only. Switch between grouped and flat views.",
  reviewIgnoring:
    "Ignoring applies only to this session and does not change the document. Click Ignored at the bottom right or press H to restore issues. Engines and issue categories are handled separately.",
  reviewWhitelist:
    "For supported rules, click Add to whitelist and select several context words as a phrase. Filter entries by language and rule. Uppercase and camelCase use the source language; repeated words use the target language.",
  shortcuts: [
    { key: "G", text: "Jump to Trados (Tavrel required; the sample has no linked Trados document)" },
    { key: "D", text: "Ignore the hovered issue or issues in the current segment" },
    { key: "H", text: "Open ignored issues for the current engine" },
    { key: "R", text: "Run / refresh the current engine" },
    { key: "↑ / ↓", text: "Move to the previous / next segment" },
  ],
  shortcutNote: "Use in the results list. Shortcuts are paused while typing or a dialog is open.",
  exportTip:
    "In the desktop app, reports are saved beside the original SDLXLIFF. The file manager opens to locate the exported file.",
  practice: [
    "RELATED APPLICATIONS is correctly translated as 相关申请: this uppercase warning is a false positive. Click Add to whitelist beside it, select APPLICATIONS to form the full phrase, then confirm.",
    "Open the whitelist manager above, delete the temporary entry.",
    "SmartLink is translated as 智能连接: this camelCase warning is a false positive. Hover over it and press D to ignore.",
    "Next, ignore an entire category: hover over the count for the uppercase category on the right. The count becomes an eye button. Click it to ignore all issues in that category.",
    "Press H to open ignored issues.",
    "The window shows both individual and category ignores. Click Restore all to restore all ignored issues.",
    "Press R to refresh local checks and wait for completion.",
  ],
  selectUppercaseFirst: "First select the highlighted uppercase category on the right to find the false positive for whitelist practice.",
  selectCamelFirst: "First select the highlighted camelCase category on the right to find the false positive for this exercise.",
  practiceComplete: "Practice complete. Temporary entries are never saved to your whitelist.",
};

const zh: GuideTexts = {
  getStarted: "快速上手",
  back: "上一步",
  next: "下一步",
  skip: "跳过",
  startPractice: "开始练习",
  continueWithoutTerms: "不使用术语，继续",
  finish: "开始使用",
  titles: ["导入文档", "添加和编辑术语", "选择检查项", "查看结果", "导出报告"],
  importTips: [
    "确认源语言、目标语言和领域。",
    "引导会自动载入内置示例。退出引导后，您原来的工作区会恢复。",
    "勾选“忽略锁定句段”即可只检查未锁定的内容。",
  ],
  glossaryTips: [
    "可导入 .xlsx、.xls、.csv 或 .sdltb 文件，支持多个术语表。导入 .sdltb 需使用 Glossary Converter：首次导入时会请您选择 GlossaryConverter.exe。",
    "打开术语预览可搜索或添加术语。双击条目即可编辑原文和译文，修改立即生效。",
    "开启正则术语匹配以覆盖变体。可直接在术语表中编辑原文和译文的正则表达式。",
  ],
  glossaryBold: ["双击", "直接在术语表中编辑原文和译文的正则表达式"],
  checkTips: [
    "点击“运行”进行本地 QA。检查完成后自动进入下一步。",
    "本地规则：检查数字、单位、标点和标签。",
    "LanguageTool：安装语言包后检查拼写和语法。",
    "AI 检查：配置服务商和 API 密钥后审校含义和翻译质量。",
  ],
  reviewNoIssues: "检查完成：未发现问题。",
  reviewFilter: "在右侧按类别筛选结果，并在双语句段中查看高亮文本。",
  reviewEngines: "选择 Local / LT / AI，再按类别、严重程度或“仅看问题”筛选。可在分组视图和平铺视图之间切换。",
  reviewIgnoring: "忽略只在本次会话中有效，不会修改文档。点击右下角的“已忽略”或按 H 可恢复问题。各引擎和各问题类别分别处理。",
  reviewWhitelist:
    "对于支持的规则，点击“加入 whitelist”，可选择多个上下文词组成短语。可按语言和规则筛选条目。大写和驼峰词使用源语言，重复词使用目标语言。",
  shortcuts: [
    { key: "G", text: "跳转到 Trados（需要 Tavrel；示例没有关联的 Trados 文档）" },
    { key: "D", text: "忽略鼠标所指的问题或当前句段的问题" },
    { key: "H", text: "打开当前引擎已忽略的问题" },
    { key: "R", text: "运行 / 刷新当前引擎" },
    { key: "↑ / ↓", text: "移到上一个 / 下一个句段" },
  ],
  shortcutNote: "在结果列表中使用。输入文字或打开对话框时快捷键暂停。",
  exportTip: "在桌面应用中，报告保存在原 SDLXLIFF 旁边，并会打开文件管理器定位导出的文件。",
  practice: [
    "RELATED APPLICATIONS 正确译为“相关申请”：这条大写提示是误报。点击旁边的“加入 whitelist”，选中 APPLICATIONS 组成完整短语，然后确认。",
    "打开上方的 whitelist 管理器，删除这条临时条目。",
    "SmartLink 译为“智能连接”：这条驼峰词提示是误报。将鼠标悬停在上面并按 D 忽略。",
    "接下来忽略整个类别：将鼠标悬停在右侧大写类别的计数上，计数会变成眼睛按钮，点击即可忽略该类别的所有问题。",
    "按 H 打开已忽略的问题。",
    "窗口中同时显示单条忽略和类别忽略。点击“全部恢复”恢复所有已忽略的问题。",
    "按 R 刷新本地检查并等待完成。",
  ],
  selectUppercaseFirst: "请先选择右侧高亮的大写类别，找到用于 whitelist 练习的误报。",
  selectCamelFirst: "请先选择右侧高亮的驼峰词类别，找到本练习的误报。",
  practiceComplete: "练习完成。临时条目不会保存到您的 whitelist。",
};

const de: GuideTexts = {
  getStarted: "Erste Schritte",
  back: "Zurück",
  next: "Weiter",
  skip: "Überspringen",
  startPractice: "Übung starten",
  continueWithoutTerms: "Ohne Terminologie fortfahren",
  finish: "Los geht’s",
  titles: ["Dokument importieren", "Terminologie hinzufügen und bearbeiten", "Prüfungen wählen", "Ergebnisse prüfen", "Bericht exportieren"],
  importTips: [
    "Bestätigen Sie Ausgangssprache, Zielsprache und Fachgebiet.",
    "Die Anleitung lädt automatisch das eingebaute Beispiel. Ihr eigener Arbeitsbereich kehrt zurück, wenn Sie sie beenden.",
    "Wählen Sie „Gesperrte Segmente ignorieren“, um nur nicht gesperrte Inhalte zu prüfen.",
  ],
  glossaryTips: [
    "Importieren Sie .xlsx-, .xls-, .csv- oder .sdltb-Dateien; mehrere Glossare werden unterstützt. Für .sdltb wird Glossary Converter verwendet: Beim ersten Import werden Sie nach GlossaryConverter.exe gefragt.",
    "Öffnen Sie die Glossarvorschau, um Termini zu suchen oder hinzuzufügen. Doppelklicken Sie auf einen Eintrag, um Ausgangs- und Zieltext zu bearbeiten; Änderungen gelten sofort.",
    "Aktivieren Sie den Regex-Terminologieabgleich für Varianten. Bearbeiten Sie reguläre Ausdrücke für Ausgangs- und Zieltext direkt im Glossar.",
  ],
  glossaryBold: ["Doppelklicken", "Bearbeiten Sie reguläre Ausdrücke für Ausgangs- und Zieltext direkt"],
  checkTips: [
    "Klicken Sie auf „Ausführen“ für die lokale QA. Nach der Prüfung geht es automatisch weiter.",
    "Lokale Regeln: prüfen Zahlen, Einheiten, Zeichensetzung und Tags.",
    "LanguageTool: prüft Rechtschreibung und Grammatik, nachdem das Sprachpaket installiert ist.",
    "KI-Prüfungen: prüfen Bedeutung und Übersetzungsqualität, nachdem Anbieter und API-Schlüssel eingerichtet sind.",
  ],
  reviewNoIssues: "Prüfung abgeschlossen: keine Probleme gefunden.",
  reviewFilter: "Filtern Sie die Ergebnisse rechts nach Kategorie und prüfen Sie den markierten Text in den zweisprachigen Segmenten.",
  reviewEngines: "Wählen Sie Local / LT / AI und filtern Sie nach Kategorie, Schweregrad oder nur Problemen. Wechseln Sie zwischen gruppierter und flacher Ansicht.",
  reviewIgnoring:
    "Ignorieren gilt nur für diese Sitzung und ändert das Dokument nicht. Klicken Sie unten rechts auf „Ignoriert“ oder drücken Sie H, um Probleme wiederherzustellen. Prüfmodule und Kategorien werden getrennt behandelt.",
  reviewWhitelist:
    "Bei unterstützten Regeln klicken Sie auf „Zur Whitelist hinzufügen“ und wählen mehrere Kontextwörter als Phrase. Filtern Sie Einträge nach Sprache und Regel. Großschreibung und camelCase verwenden die Ausgangssprache, wiederholte Wörter die Zielsprache.",
  shortcuts: [
    { key: "G", text: "Zu Trados springen (Tavrel erforderlich; das Beispiel hat kein verknüpftes Trados-Dokument)" },
    { key: "D", text: "Das Problem unter dem Mauszeiger oder die Probleme des aktuellen Segments ignorieren" },
    { key: "H", text: "Ignorierte Probleme des aktuellen Prüfmoduls öffnen" },
    { key: "R", text: "Aktuelles Prüfmodul ausführen / aktualisieren" },
    { key: "↑ / ↓", text: "Zum vorherigen / nächsten Segment" },
  ],
  shortcutNote: "In der Ergebnisliste verwenden. Tastenkürzel pausieren beim Tippen oder bei geöffnetem Dialog.",
  exportTip:
    "In der Desktop-App werden Berichte neben der ursprünglichen SDLXLIFF gespeichert. Der Dateimanager öffnet sich und zeigt die exportierte Datei.",
  practice: [
    "RELATED APPLICATIONS ist korrekt mit 相关申请 übersetzt: Dieser Großschreibungshinweis ist ein Fehlalarm. Klicken Sie daneben auf „Zur Whitelist hinzufügen“, wählen Sie APPLICATIONS für die ganze Phrase und bestätigen Sie.",
    "Öffnen Sie oben die Whitelist-Verwaltung und löschen Sie den vorübergehenden Eintrag.",
    "SmartLink ist mit 智能连接 übersetzt: Dieser camelCase-Hinweis ist ein Fehlalarm. Zeigen Sie darauf und drücken Sie D, um ihn zu ignorieren.",
    "Ignorieren Sie nun eine ganze Kategorie: Zeigen Sie rechts auf die Anzahl der Großschreibungskategorie. Die Anzahl wird zu einem Augensymbol. Klicken Sie darauf, um alle Probleme dieser Kategorie zu ignorieren.",
    "Drücken Sie H, um die ignorierten Probleme zu öffnen.",
    "Das Fenster zeigt einzelne und kategorieweise Ausnahmen. Klicken Sie auf „Alle wiederherstellen“, um alle ignorierten Probleme wiederherzustellen.",
    "Drücken Sie R, um die lokalen Prüfungen zu aktualisieren, und warten Sie, bis sie fertig sind.",
  ],
  selectUppercaseFirst:
    "Wählen Sie zuerst rechts die markierte Großschreibungskategorie, um den Fehlalarm für die Whitelist-Übung zu finden.",
  selectCamelFirst: "Wählen Sie zuerst rechts die markierte camelCase-Kategorie, um den Fehlalarm für diese Übung zu finden.",
  practiceComplete: "Übung abgeschlossen. Vorübergehende Einträge werden nie in Ihrer Whitelist gespeichert.",
};

const ja: GuideTexts = {
  getStarted: "はじめに",
  back: "戻る",
  next: "次へ",
  skip: "スキップ",
  startPractice: "練習を開始",
  continueWithoutTerms: "用語集なしで続行",
  finish: "使い始める",
  titles: ["文書をインポート", "用語の追加と編集", "チェックを選択", "結果を確認", "レポートをエクスポート"],
  importTips: [
    "原文言語、訳文言語、分野を確認してください。",
    "ガイドは内蔵のサンプルを自動で読み込みます。終了すると元のワークスペースに戻ります。",
    "「ロックされたセグメントを無視」を選ぶと、ロックされていない内容だけをチェックします。",
  ],
  glossaryTips: [
    ".xlsx、.xls、.csv、.sdltb ファイルをインポートできます。複数の用語集に対応しています。.sdltb のインポートには Glossary Converter を使います。初回は GlossaryConverter.exe の場所を尋ねられます。",
    "用語集プレビューを開いて用語を検索・追加できます。項目をダブルクリックすると原文と訳文を編集でき、変更はすぐに反映されます。",
    "正規表現による用語照合を有効にすると表記ゆれに対応できます。原文と訳文の正規表現を用語集で直接編集できます。",
  ],
  glossaryBold: ["ダブルクリック", "原文と訳文の正規表現を用語集で直接編集"],
  checkTips: [
    "「実行」をクリックしてローカル QA を行います。チェックが終わると自動で次へ進みます。",
    "ローカルルール：数字、単位、句読点、タグをチェックします。",
    "LanguageTool：言語パックのインストール後にスペルと文法をチェックします。",
    "AI チェック：プロバイダーと API キーを設定した後、意味と翻訳品質をレビューします。",
  ],
  reviewNoIssues: "チェック完了：問題は見つかりませんでした。",
  reviewFilter: "右側でカテゴリ別に結果を絞り込み、対訳セグメントの強調表示を確認します。",
  reviewEngines: "Local / LT / AI を選び、カテゴリ、重要度、問題のみで絞り込みます。グループ表示とフラット表示を切り替えられます。",
  reviewIgnoring:
    "無視はこのセッションだけに適用され、文書は変更されません。右下の「無視済み」をクリックするか H を押すと問題を復元できます。エンジンと問題カテゴリは別々に扱われます。",
  reviewWhitelist:
    "対応するルールでは「whitelist に追加」をクリックし、前後の複数の語を選んでフレーズにできます。言語とルールで項目を絞り込めます。大文字と camelCase は原文言語、繰り返し語は訳文言語を使います。",
  shortcuts: [
    { key: "G", text: "Trados へジャンプ（Tavrel が必要。サンプルには関連する Trados 文書がありません）" },
    { key: "D", text: "マウスを置いた問題、または現在のセグメントの問題を無視" },
    { key: "H", text: "現在のエンジンの無視した問題を開く" },
    { key: "R", text: "現在のエンジンを実行 / 更新" },
    { key: "↑ / ↓", text: "前 / 次のセグメントへ移動" },
  ],
  shortcutNote: "結果リストで使用します。入力中やダイアログ表示中はショートカットが停止します。",
  exportTip: "デスクトップアプリでは、レポートは元の SDLXLIFF の横に保存され、ファイルマネージャーが開いてエクスポートしたファイルを示します。",
  practice: [
    "RELATED APPLICATIONS は「相关申请」と正しく訳されています。この大文字の警告は誤検出です。横の「whitelist に追加」をクリックし、APPLICATIONS を選んでフレーズ全体にしてから確定してください。",
    "上の whitelist マネージャーを開き、一時的な項目を削除してください。",
    "SmartLink は「智能连接」と訳されています。この camelCase の警告は誤検出です。マウスを置いて D を押し、無視してください。",
    "次にカテゴリ全体を無視します。右側の大文字カテゴリの件数にマウスを置くと、件数が目のボタンに変わります。クリックするとそのカテゴリの問題をすべて無視します。",
    "H を押して無視した問題を開いてください。",
    "ウィンドウには個別の無視とカテゴリ単位の無視が表示されます。「すべて復元」をクリックして、無視した問題をすべて復元してください。",
    "R を押してローカルチェックを更新し、完了まで待ってください。",
  ],
  selectUppercaseFirst: "まず右側で強調表示された大文字カテゴリを選び、whitelist 練習用の誤検出を見つけてください。",
  selectCamelFirst: "まず右側で強調表示された camelCase カテゴリを選び、この練習の誤検出を見つけてください。",
  practiceComplete: "練習完了。一時的な項目が whitelist に保存されることはありません。",
};

const ko: GuideTexts = {
  getStarted: "시작하기",
  back: "이전",
  next: "다음",
  skip: "건너뛰기",
  startPractice: "연습 시작",
  continueWithoutTerms: "용어 없이 계속",
  finish: "시작하기",
  titles: ["문서 가져오기", "용어 추가 및 편집", "검사 선택", "결과 검토", "보고서 내보내기"],
  importTips: [
    "원문 언어, 번역 언어와 분야를 확인하세요.",
    "가이드가 내장 예제를 자동으로 불러옵니다. 가이드를 마치면 원래 작업 공간으로 돌아갑니다.",
    "잠긴 세그먼트 무시를 선택하면 잠기지 않은 내용만 검사합니다.",
  ],
  glossaryTips: [
    ".xlsx, .xls, .csv 또는 .sdltb 파일을 가져올 수 있으며 여러 용어집을 지원합니다. .sdltb를 가져올 때는 Glossary Converter를 사용하며, 처음에는 GlossaryConverter.exe 위치를 묻습니다.",
    "용어집 미리보기를 열어 용어를 검색하거나 추가하세요. 항목을 더블클릭하면 원문과 번역을 편집할 수 있으며 변경 사항은 바로 적용됩니다.",
    "변형을 찾으려면 정규식 용어 일치를 켜세요. 원문과 번역의 정규식을 용어집에서 직접 편집할 수 있습니다.",
  ],
  glossaryBold: ["더블클릭", "원문과 번역의 정규식을 용어집에서 직접 편집"],
  checkTips: [
    "로컬 QA를 하려면 실행을 클릭하세요. 검사가 끝나면 자동으로 다음으로 넘어갑니다.",
    "로컬 규칙: 숫자, 단위, 문장 부호와 태그를 검사합니다.",
    "LanguageTool: 언어 팩을 설치한 뒤 맞춤법과 문법을 검사합니다.",
    "AI 검사: 제공자와 API 키를 설정한 뒤 의미와 번역 품질을 검토합니다.",
  ],
  reviewNoIssues: "검사 완료: 문제가 없습니다.",
  reviewFilter: "오른쪽에서 범주별로 결과를 걸러 내고 이중 언어 세그먼트에서 강조된 텍스트를 검토하세요.",
  reviewEngines: "Local / LT / AI를 고른 뒤 범주, 심각도 또는 문제만으로 걸러 보세요. 그룹 보기와 목록 보기를 전환할 수 있습니다.",
  reviewIgnoring:
    "무시는 이번 세션에만 적용되며 문서를 바꾸지 않습니다. 오른쪽 아래의 무시됨을 클릭하거나 H를 눌러 문제를 복원하세요. 엔진과 문제 범주는 따로 처리됩니다.",
  reviewWhitelist:
    "지원되는 규칙에서는 whitelist에 추가를 클릭하고 주변 단어 여러 개를 구문으로 선택할 수 있습니다. 언어와 규칙으로 항목을 걸러 보세요. 대문자와 camelCase는 원문 언어를, 반복 단어는 번역 언어를 사용합니다.",
  shortcuts: [
    { key: "G", text: "Trados로 이동 (Tavrel 필요, 예제에는 연결된 Trados 문서가 없음)" },
    { key: "D", text: "마우스를 올린 문제 또는 현재 세그먼트의 문제 무시" },
    { key: "H", text: "현재 엔진의 무시한 문제 열기" },
    { key: "R", text: "현재 엔진 실행 / 새로 고침" },
    { key: "↑ / ↓", text: "이전 / 다음 세그먼트로 이동" },
  ],
  shortcutNote: "결과 목록에서 사용하세요. 입력 중이거나 대화 상자가 열려 있으면 단축키가 멈춥니다.",
  exportTip: "데스크톱 앱에서는 보고서가 원래 SDLXLIFF 옆에 저장되고, 파일 관리자가 열려 내보낸 파일을 보여 줍니다.",
  practice: [
    "RELATED APPLICATIONS는 相关申请로 올바르게 번역되었습니다. 이 대문자 경고는 오탐입니다. 옆의 whitelist에 추가를 클릭하고 APPLICATIONS를 선택해 전체 구문을 만든 뒤 확인하세요.",
    "위의 whitelist 관리자를 열고 임시 항목을 삭제하세요.",
    "SmartLink는 智能连接로 번역되었습니다. 이 camelCase 경고는 오탐입니다. 마우스를 올리고 D를 눌러 무시하세요.",
    "이번에는 범주 전체를 무시합니다. 오른쪽 대문자 범주의 개수에 마우스를 올리면 눈 모양 버튼이 됩니다. 클릭하면 그 범주의 문제를 모두 무시합니다.",
    "H를 눌러 무시한 문제를 여세요.",
    "창에는 개별 무시와 범주 무시가 모두 표시됩니다. 모두 복원을 클릭해 무시한 문제를 모두 복원하세요.",
    "R을 눌러 로컬 검사를 새로 고치고 끝날 때까지 기다리세요.",
  ],
  selectUppercaseFirst: "먼저 오른쪽에서 강조된 대문자 범주를 선택해 whitelist 연습용 오탐을 찾으세요.",
  selectCamelFirst: "먼저 오른쪽에서 강조된 camelCase 범주를 선택해 이 연습의 오탐을 찾으세요.",
  practiceComplete: "연습 완료. 임시 항목은 whitelist에 저장되지 않습니다.",
};

const fr: GuideTexts = {
  getStarted: "Prise en main",
  back: "Retour",
  next: "Suivant",
  skip: "Passer",
  startPractice: "Commencer l’exercice",
  continueWithoutTerms: "Continuer sans terminologie",
  finish: "C’est parti",
  titles: ["Importer un document", "Ajouter et modifier la terminologie", "Choisir les vérifications", "Examiner les résultats", "Exporter un rapport"],
  importTips: [
    "Confirmez la langue source, la langue cible et le domaine.",
    "Le guide charge automatiquement l’exemple intégré. Votre espace de travail revient quand vous quittez le guide.",
    "Sélectionnez Ignorer les segments verrouillés pour ne vérifier que le contenu déverrouillé.",
  ],
  glossaryTips: [
    "Importez des fichiers .xlsx, .xls, .csv ou .sdltb ; plusieurs glossaires sont pris en charge. L’import de .sdltb passe par Glossary Converter : GlossaryConverter.exe vous est demandé la première fois.",
    "Ouvrez l’aperçu du glossaire pour rechercher ou ajouter des termes. Double-cliquez sur une entrée pour modifier la source et la cible ; les changements s’appliquent aussitôt.",
    "Activez la correspondance terminologique par expressions régulières pour les variantes. Modifiez directement les expressions régulières source et cible dans le glossaire.",
  ],
  glossaryBold: ["Double-cliquez", "Modifiez directement les expressions régulières source et cible"],
  checkTips: [
    "Cliquez sur Exécuter pour le contrôle qualité local. Le guide continue automatiquement à la fin de la vérification.",
    "Règles locales : vérifient les nombres, les unités, la ponctuation et les balises.",
    "LanguageTool : vérifie l’orthographe et la grammaire une fois le pack de langue installé.",
    "Vérifications IA : examinent le sens et la qualité de la traduction une fois le fournisseur et la clé API configurés.",
  ],
  reviewNoIssues: "Vérification terminée : aucun problème trouvé.",
  reviewFilter: "Filtrez les résultats par catégorie à droite et examinez le texte surligné dans les segments bilingues.",
  reviewEngines: "Choisissez Local / LT / AI, puis filtrez par catégorie, gravité ou problèmes seulement. Passez de la vue groupée à la vue à plat.",
  reviewIgnoring:
    "Ignorer ne vaut que pour cette session et ne modifie pas le document. Cliquez sur Ignorés en bas à droite ou appuyez sur H pour restaurer des problèmes. Les moteurs et les catégories sont traités séparément.",
  reviewWhitelist:
    "Pour les règles prises en charge, cliquez sur Ajouter à la whitelist et sélectionnez plusieurs mots de contexte pour former une expression. Filtrez les entrées par langue et par règle. Les majuscules et le camelCase utilisent la langue source ; les mots répétés, la langue cible.",
  shortcuts: [
    { key: "G", text: "Aller dans Trados (Tavrel requis ; l’exemple n’a pas de document Trados lié)" },
    { key: "D", text: "Ignorer le problème survolé ou les problèmes du segment actuel" },
    { key: "H", text: "Ouvrir les problèmes ignorés du moteur actuel" },
    { key: "R", text: "Exécuter / actualiser le moteur actuel" },
    { key: "↑ / ↓", text: "Aller au segment précédent / suivant" },
  ],
  shortcutNote: "À utiliser dans la liste des résultats. Les raccourcis sont suspendus pendant la saisie ou lorsqu’une boîte de dialogue est ouverte.",
  exportTip:
    "Dans l’application de bureau, les rapports sont enregistrés à côté du SDLXLIFF d’origine. Le gestionnaire de fichiers s’ouvre pour montrer le fichier exporté.",
  practice: [
    "RELATED APPLICATIONS est correctement traduit par 相关申请 : cet avertissement de majuscules est un faux positif. Cliquez sur Ajouter à la whitelist à côté, sélectionnez APPLICATIONS pour former l’expression complète, puis confirmez.",
    "Ouvrez le gestionnaire de whitelist ci-dessus et supprimez l’entrée temporaire.",
    "SmartLink est traduit par 智能连接 : cet avertissement camelCase est un faux positif. Survolez-le et appuyez sur D pour l’ignorer.",
    "Ignorez maintenant toute une catégorie : survolez le nombre de la catégorie des majuscules à droite. Le nombre devient un bouton en forme d’œil. Cliquez dessus pour ignorer tous les problèmes de cette catégorie.",
    "Appuyez sur H pour ouvrir les problèmes ignorés.",
    "La fenêtre montre les problèmes ignorés un par un et par catégorie. Cliquez sur Tout restaurer pour restaurer tous les problèmes ignorés.",
    "Appuyez sur R pour actualiser les vérifications locales et attendez la fin.",
  ],
  selectUppercaseFirst:
    "Sélectionnez d’abord la catégorie des majuscules en surbrillance à droite pour trouver le faux positif de l’exercice de whitelist.",
  selectCamelFirst: "Sélectionnez d’abord la catégorie camelCase en surbrillance à droite pour trouver le faux positif de cet exercice.",
  practiceComplete: "Exercice terminé. Les entrées temporaires ne sont jamais enregistrées dans votre whitelist.",
};

const es: GuideTexts = {
  getStarted: "Primeros pasos",
  back: "Atrás",
  next: "Siguiente",
  skip: "Omitir",
  startPractice: "Empezar la práctica",
  continueWithoutTerms: "Continuar sin terminología",
  finish: "Empezar",
  titles: ["Importar un documento", "Añadir y editar terminología", "Elegir las comprobaciones", "Revisar los resultados", "Exportar un informe"],
  importTips: [
    "Confirme el idioma de origen, el idioma de destino y el dominio.",
    "La guía carga automáticamente el ejemplo integrado. Su espacio de trabajo vuelve cuando sale de la guía.",
    "Seleccione Ignorar segmentos bloqueados para comprobar solo el contenido desbloqueado.",
  ],
  glossaryTips: [
    "Importe archivos .xlsx, .xls, .csv o .sdltb; se admiten varios glosarios. Importar .sdltb usa Glossary Converter: la primera vez se le pedirá GlossaryConverter.exe.",
    "Abra la vista previa del glosario para buscar o añadir términos. Haga doble clic en una entrada para editar el origen y el destino; los cambios se aplican al instante.",
    "Active la coincidencia terminológica con expresiones regulares para las variantes. Edite las expresiones regulares de origen y destino directamente en el glosario.",
  ],
  glossaryBold: ["Haga doble clic", "Edite las expresiones regulares de origen y destino directamente"],
  checkTips: [
    "Haga clic en Ejecutar para el control de calidad local. La guía continúa sola cuando termina la comprobación.",
    "Reglas locales: comprueban números, unidades, puntuación y etiquetas.",
    "LanguageTool: comprueba la ortografía y la gramática tras instalar el paquete de idioma.",
    "Comprobaciones con IA: revisan el sentido y la calidad de la traducción tras configurar un proveedor y una clave API.",
  ],
  reviewNoIssues: "Comprobación terminada: no se encontraron problemas.",
  reviewFilter: "Filtre los resultados por categoría a la derecha y revise el texto resaltado en los segmentos bilingües.",
  reviewEngines: "Elija Local / LT / AI y filtre por categoría, gravedad o solo problemas. Cambie entre la vista agrupada y la vista plana.",
  reviewIgnoring:
    "Ignorar solo vale para esta sesión y no cambia el documento. Haga clic en Ignorados abajo a la derecha o pulse H para restaurar problemas. Los motores y las categorías se tratan por separado.",
  reviewWhitelist:
    "En las reglas compatibles, haga clic en Añadir a la whitelist y seleccione varias palabras de contexto como frase. Filtre las entradas por idioma y regla. Las mayúsculas y el camelCase usan el idioma de origen; las palabras repetidas, el de destino.",
  shortcuts: [
    { key: "G", text: "Ir a Trados (requiere Tavrel; el ejemplo no tiene un documento de Trados vinculado)" },
    { key: "D", text: "Ignorar el problema señalado o los problemas del segmento actual" },
    { key: "H", text: "Abrir los problemas ignorados del motor actual" },
    { key: "R", text: "Ejecutar / actualizar el motor actual" },
    { key: "↑ / ↓", text: "Ir al segmento anterior / siguiente" },
  ],
  shortcutNote: "Úselos en la lista de resultados. Los atajos se pausan mientras escribe o hay un cuadro de diálogo abierto.",
  exportTip:
    "En la aplicación de escritorio, los informes se guardan junto al SDLXLIFF original. El administrador de archivos se abre para mostrar el archivo exportado.",
  practice: [
    "RELATED APPLICATIONS está bien traducido como 相关申请: este aviso de mayúsculas es un falso positivo. Haga clic en Añadir a la whitelist a su lado, seleccione APPLICATIONS para formar la frase completa y confirme.",
    "Abra el gestor de la whitelist de arriba y elimine la entrada temporal.",
    "SmartLink está traducido como 智能连接: este aviso de camelCase es un falso positivo. Pase el puntero por encima y pulse D para ignorarlo.",
    "Ahora ignore una categoría entera: pase el puntero sobre el número de la categoría de mayúsculas a la derecha. El número se convierte en un botón con un ojo. Haga clic para ignorar todos los problemas de esa categoría.",
    "Pulse H para abrir los problemas ignorados.",
    "La ventana muestra los problemas ignorados uno a uno y por categoría. Haga clic en Restaurar todo para restaurar todos los problemas ignorados.",
    "Pulse R para actualizar las comprobaciones locales y espere a que terminen.",
  ],
  selectUppercaseFirst:
    "Primero seleccione a la derecha la categoría de mayúsculas resaltada para encontrar el falso positivo de la práctica de whitelist.",
  selectCamelFirst: "Primero seleccione a la derecha la categoría camelCase resaltada para encontrar el falso positivo de este ejercicio.",
  practiceComplete: "Práctica terminada. Las entradas temporales nunca se guardan en su whitelist.",
};

export const guideTexts: Record<UiLanguage, GuideTexts> = { zh, en, de, ja, ko, fr, es };

export interface TextRun {
  text: string;
  bold: boolean;
}

/**
 * Splits a text into runs with every occurrence of the phrases in bold. At each position
 * the earliest next occurrence wins; on a tie the longer phrase.
 */
export function boldPhrases(text: string, phrases: readonly string[]): TextRun[] {
  const runs: TextRun[] = [];
  let position = 0;
  while (position < text.length) {
    let best: { index: number; phrase: string } | null = null;
    for (const phrase of phrases) {
      if (!phrase) continue;
      const index = text.indexOf(phrase, position);
      if (index < 0) continue;
      if (!best || index < best.index || (index === best.index && phrase.length > best.phrase.length)) best = { index, phrase };
    }
    if (!best) break;
    if (best.index > position) runs.push({ text: text.slice(position, best.index), bold: false });
    runs.push({ text: best.phrase, bold: true });
    position = best.index + best.phrase.length;
  }
  if (position < text.length) runs.push({ text: text.slice(position), bold: false });
  return runs;
}

/** An engine line of the checks page: the part before the first colon (either width) and the rest. */
export function splitAtColon(text: string): [string, string] | null {
  const match = /[:：]/.exec(text);
  if (!match) return null;
  return [text.slice(0, match.index), text.slice(match.index)];
}
