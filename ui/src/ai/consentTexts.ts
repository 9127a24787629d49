// The data notice shown before the first AI review of a service, per interface language.
import type { UiLanguage } from "../i18n";

export interface AiConsentTexts {
  title: string;
  intro: string;
  localTitle: string;
  localBody: string;
  aiTitle: string;
  aiBody: string;
  payload: readonly [string, string, string];
  warning: string;
  policy: string;
  service: string;
  platform: string;
  model: string;
  endpoint: string;
  agree: string;
  remember: string;
  cancel: string;
  confirm: string;
}

export const aiConsentTexts: Readonly<Record<UiLanguage, AiConsentTexts>> = {
  zh: {
    title: "AI 检查使用说明",
    intro: "运行前，请确认文档内容是否允许提交至外部 AI 服务。",
    localTitle: "本机处理",
    localBody: "本地规则和 LanguageTool Offline 均在您的设备上完成检查，原文、译文及术语库内容不会因运行这两类检查而上传至外部服务器。",
    aiTitle: "AI 检查将向外部服务发送内容",
    aiBody: "发送范围为待检查句段的：",
    payload: ["原文", "译文", "相关术语"],
    warning: "涉密、受保密约束或未经授权的内容，请勿提交至 AI 服务。",
    policy: "内容将由所选 AI 服务及其模型提供方处理，适用相应服务的数据政策。请确认您有权提交这些内容。",
    service: "本次内容发送至",
    platform: "服务平台",
    model: "使用模型",
    endpoint: "接口地址",
    agree: "我已阅读并了解上述说明，同意将待检查内容发送至上述 AI 服务。",
    remember: "更换服务、接口或模型后，需要重新确认。",
    cancel: "取消",
    confirm: "同意并开始 AI 检查",
  },
  en: {
    title: "AI check data notice",
    intro: "Review how your content is processed and which service receives it.",
    localTitle: "Processed on your computer",
    localBody: "Local rules and LanguageTool Offline run entirely on your device. Running these checks does not upload your source text, translations or glossary content to external servers.",
    aiTitle: "AI checks send content",
    aiBody: "For the segments being checked, this includes:",
    payload: ["Source text", "Translation", "Relevant terminology"],
    warning: "Do not submit classified content, content subject to confidentiality restrictions or content you are not authorized to share with the AI service.",
    policy: "The selected AI service and its model provider process this content under their data policies. Confirm you are authorized to submit it.",
    service: "Content is sent to",
    platform: "Service platform",
    model: "Model",
    endpoint: "API endpoint",
    agree: "I have read and understood this notice and agree to send the content being checked to the AI service above.",
    remember: "Changing the service, endpoint or model requires confirmation again.",
    cancel: "Cancel",
    confirm: "Agree and start AI check",
  },
  de: {
    title: "Hinweise zur KI-Prüfung",
    intro: "Prüfen Sie vorab die Verarbeitung und den Empfänger Ihrer Inhalte.",
    localTitle: "Verarbeitung auf Ihrem Computer",
    localBody: "Lokale Regeln und LanguageTool Offline führen die Prüfung vollständig auf Ihrem Gerät aus. Dabei werden Ausgangstexte, Übersetzungen und Glossarinhalte nicht auf externe Server hochgeladen.",
    aiTitle: "KI-Prüfungen übertragen Inhalte",
    aiBody: "Für die zu prüfenden Segmente werden gesendet:",
    payload: ["Ausgangstext", "Übersetzung", "Relevante Terminologie"],
    warning: "Übermitteln Sie keine geheimen, vertraulich zu behandelnden oder nicht zur Weitergabe freigegebenen Inhalte an den KI-Dienst.",
    policy: "Der gewählte KI-Dienst und dessen Modellanbieter verarbeiten die Inhalte nach ihren Datenrichtlinien. Bestätigen Sie Ihre Berechtigung zur Übermittlung.",
    service: "Empfänger der Inhalte",
    platform: "Dienstplattform",
    model: "Modell",
    endpoint: "API-Endpunkt",
    agree: "Ich habe die Hinweise gelesen und verstanden und stimme der Übermittlung der Prüfinhalte an den oben genannten KI-Dienst zu.",
    remember: "Ein Wechsel von Dienst, Endpunkt oder Modell erfordert eine erneute Bestätigung.",
    cancel: "Abbrechen",
    confirm: "Zustimmen und KI-Prüfung starten",
  },
  ja: {
    title: "AI チェックの利用について",
    intro: "実行前に、内容の処理方法と送信先をご確認ください。",
    localTitle: "端末内で処理",
    localBody: "ローカルルールと LanguageTool Offline は端末内でチェックを完了します。この2種類のチェックを実行しても、原文・訳文・用語集の内容は外部サーバーに送信されません。",
    aiTitle: "AI チェックは内容を送信",
    aiBody: "チェック対象セグメントから送信する内容：",
    payload: ["原文", "訳文", "関連用語"],
    warning: "機密情報、守秘義務の対象となる情報、送信の許可がない内容は AI サービスに送信しないでください。",
    policy: "選択した AI サービスとモデル提供元が各データポリシーに基づき処理します。内容を送信する権限があることをご確認ください。",
    service: "今回の送信先",
    platform: "サービス",
    model: "モデル",
    endpoint: "API アドレス",
    agree: "上記の説明を読み、理解したうえで、対象内容を上記の AI サービスに送信することに同意します。",
    remember: "サービス・API アドレス・モデルの変更時は再確認が必要です。",
    cancel: "キャンセル",
    confirm: "同意して AI チェックを開始",
  },
  ko: {
    title: "AI 검사 이용 안내",
    intro: "실행 전에 내용의 처리 방식과 수신 서비스를 확인하세요.",
    localTitle: "컴퓨터에서 처리",
    localBody: "로컬 규칙과 LanguageTool Offline은 기기에서 검사를 완료합니다. 이 두 검사를 실행해도 원문, 번역문 및 용어집 내용은 외부 서버에 업로드되지 않습니다.",
    aiTitle: "AI 검사는 내용을 전송",
    aiBody: "검사 대상 문장에서 전송하는 내용:",
    payload: ["원문", "번역문", "관련 용어"],
    warning: "기밀 정보, 비밀 유지 의무가 있는 내용 또는 공유 권한이 없는 내용은 AI 서비스에 제출하지 마세요.",
    policy: "선택한 AI 서비스와 모델 제공업체가 각 데이터 정책에 따라 처리합니다. 내용을 제출할 권한이 있는지 확인하세요.",
    service: "이번 내용의 수신 서비스",
    platform: "서비스 플랫폼",
    model: "모델",
    endpoint: "API 주소",
    agree: "위 안내를 읽고 이해했으며 검사 내용을 위 AI 서비스에 전송하는 데 동의합니다.",
    remember: "서비스, API 주소 또는 모델을 변경하면 다시 확인해야 합니다.",
    cancel: "취소",
    confirm: "동의하고 AI 검사 시작",
  },
  fr: {
    title: "Informations sur le contrôle IA",
    intro: "Vérifiez le traitement et le destinataire du contenu avant de commencer.",
    localTitle: "Traitement sur votre ordinateur",
    localBody: "Les règles locales et LanguageTool Offline effectuent les contrôles sur votre appareil. Ces contrôles ne transmettent ni vos textes sources, ni vos traductions, ni le contenu de vos glossaires à des serveurs externes.",
    aiTitle: "Le contrôle IA transmet du contenu",
    aiBody: "Pour les segments à contrôler, cela comprend :",
    payload: ["Texte source", "Traduction", "Terminologie pertinente"],
    warning: "Ne transmettez pas au service IA de contenu classifié, soumis à une obligation de confidentialité ou dont le partage n’est pas autorisé.",
    policy: "Le service IA sélectionné et son fournisseur de modèle traitent ce contenu selon leurs politiques de données. Confirmez votre autorisation de le transmettre.",
    service: "Destinataire du contenu",
    platform: "Plateforme",
    model: "Modèle",
    endpoint: "Adresse API",
    agree: "J’ai lu et compris ces informations et j’accepte la transmission du contenu à contrôler au service IA indiqué ci-dessus.",
    remember: "Tout changement de service, d’adresse API ou de modèle nécessite une nouvelle confirmation.",
    cancel: "Annuler",
    confirm: "Accepter et lancer le contrôle IA",
  },
  es: {
    title: "Información sobre la revisión con IA",
    intro: "Revise el tratamiento y el destinatario del contenido antes de empezar.",
    localTitle: "Procesamiento en su equipo",
    localBody: "Las reglas locales y LanguageTool Offline realizan la revisión en su dispositivo. Estas dos revisiones no suben el original, las traducciones ni el contenido de los glosarios a servidores externos.",
    aiTitle: "La revisión con IA envía contenido",
    aiBody: "De los segmentos que se revisan, se envían:",
    payload: ["Original", "Traducción", "Terminología pertinente"],
    warning: "No envíe al servicio de IA contenido clasificado, sujeto a obligaciones de confidencialidad o que no tenga autorización para compartir.",
    policy: "El servicio de IA seleccionado y su proveedor del modelo procesan el contenido según sus políticas de datos. Confirme que tiene autorización para enviarlo.",
    service: "Destinatario del contenido",
    platform: "Plataforma",
    model: "Modelo",
    endpoint: "Dirección API",
    agree: "He leído y comprendido la información y acepto enviar el contenido que se revisa al servicio de IA indicado arriba.",
    remember: "Cambiar de servicio, dirección API o modelo requiere una nueva confirmación.",
    cancel: "Cancelar",
    confirm: "Aceptar e iniciar revisión con IA",
  },
};
