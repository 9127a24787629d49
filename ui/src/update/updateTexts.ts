// The update dialog's texts and the tray's labels, per interface language.
import type { UiLanguage } from "../i18n";

export interface UpdateDialogTexts {
  check: string;
  title: string;
  checking: string;
  unknown: string;
  latest: string;
  none: string;
  available: string;
  save: string;
  install: string;
  downloading: string;
  close: string;
  dev: string;
  failed: string;
  later: string;
}

export interface MandatoryUpdateTexts {
  title: string;
  message: string;
  confirm: string;
  retry: string;
}

/** The tray texts the pages own; `check` and `uiLanguage` are composed by the controller. */
export interface TrayTexts {
  version: string;
  unknown: string;
  show: string;
  exit: string;
  guide: string;
  about: string;
  licenses: string;
}

export const updateDialogTexts: Record<UiLanguage, UpdateDialogTexts> = {
  zh: {
    check: "检查更新",
    title: "Sorvantide 更新",
    checking: "正在检查…",
    unknown: "当前程序尚未登记版本，暂不能自动更新。",
    latest: "当前已是最新版本。",
    none: "尚未发布版本。",
    available: "有新版本",
    save: "更新会关闭并重启 Sorvantide，请先保存需要的内容。",
    install: "更新并重启",
    downloading: "正在下载并校验…",
    close: "关闭",
    dev: "开发版",
    failed: "更新未完成，请稍后重试。",
    later: "稍后",
  },
  en: {
    check: "Check for updates",
    title: "Sorvantide updates",
    checking: "Checking…",
    unknown: "This executable has no registered version. Automatic updates are unavailable.",
    latest: "You are up to date.",
    none: "No release published yet.",
    available: "Update available",
    save: "Sorvantide will close and restart. Save your work first.",
    install: "Update and restart",
    downloading: "Downloading and verifying…",
    close: "Close",
    dev: "Development build",
    failed: "Update failed. Please try again later.",
    later: "Later",
  },
  de: {
    check: "Nach Updates suchen",
    title: "Sorvantide-Updates",
    checking: "Wird geprüft…",
    unknown: "Diese Programmdatei ist keiner Version zugeordnet. Automatische Updates sind nicht verfügbar.",
    latest: "Die Version ist aktuell.",
    none: "Noch keine Version veröffentlicht.",
    available: "Update verfügbar",
    save: "Sorvantide wird geschlossen und neu gestartet. Speichern Sie vorher Ihre Arbeit.",
    install: "Aktualisieren und neu starten",
    downloading: "Wird heruntergeladen und geprüft…",
    close: "Schließen",
    dev: "Entwicklungsversion",
    failed: "Update fehlgeschlagen. Bitte später erneut versuchen.",
    later: "Später",
  },
  ja: {
    check: "更新を確認",
    title: "Sorvantide の更新",
    checking: "確認中…",
    unknown: "この実行ファイルのバージョンは未登録です。自動更新は利用できません。",
    latest: "最新バージョンです。",
    none: "まだリリースされていません。",
    available: "更新があります",
    save: "Sorvantide を終了して再起動します。先に作業を保存してください。",
    install: "更新して再起動",
    downloading: "ダウンロード・検証中…",
    close: "閉じる",
    dev: "開発版",
    failed: "更新できませんでした。後でもう一度お試しください。",
    later: "後で",
  },
  ko: {
    check: "업데이트 확인",
    title: "Sorvantide 업데이트",
    checking: "확인 중…",
    unknown: "이 실행 파일의 버전이 등록되지 않았습니다. 자동 업데이트를 사용할 수 없습니다.",
    latest: "최신 버전입니다.",
    none: "아직 게시된 버전이 없습니다.",
    available: "업데이트 있음",
    save: "Sorvantide가 종료 후 다시 시작됩니다. 먼저 작업을 저장하세요.",
    install: "업데이트 및 재시작",
    downloading: "다운로드 및 검증 중…",
    close: "닫기",
    dev: "개발 버전",
    failed: "업데이트하지 못했습니다. 나중에 다시 시도하세요.",
    later: "나중에",
  },
  fr: {
    check: "Rechercher des mises à jour",
    title: "Mises à jour Sorvantide",
    checking: "Recherche…",
    unknown: "La version de cet exécutable n’est pas enregistrée. La mise à jour automatique est indisponible.",
    latest: "Votre version est à jour.",
    none: "Aucune version publiée.",
    available: "Mise à jour disponible",
    save: "Sorvantide va se fermer et redémarrer. Enregistrez votre travail au préalable.",
    install: "Mettre à jour et redémarrer",
    downloading: "Téléchargement et vérification…",
    close: "Fermer",
    dev: "Version de développement",
    failed: "La mise à jour a échoué. Réessayez plus tard.",
    later: "Plus tard",
  },
  es: {
    check: "Buscar actualizaciones",
    title: "Actualizaciones de Sorvantide",
    checking: "Comprobando…",
    unknown: "La versión de este ejecutable no está registrada. La actualización automática no está disponible.",
    latest: "La versión está actualizada.",
    none: "No hay versiones publicadas.",
    available: "Actualización disponible",
    save: "Sorvantide se cerrará y reiniciará. Guarde su trabajo antes.",
    install: "Actualizar y reiniciar",
    downloading: "Descargando y verificando…",
    close: "Cerrar",
    dev: "Versión de desarrollo",
    failed: "No se pudo actualizar. Inténtelo más tarde.",
    later: "Más tarde",
  },
};

export const mandatoryUpdateTexts: Record<UiLanguage, MandatoryUpdateTexts> = {
  zh: {
    title: "Sorvantide 强制更新",
    message: "此版本为必须更新版本。请先保存需要的内容，确认后将下载更新并重启 Sorvantide。",
    confirm: "确认并更新",
    retry: "重试更新",
  },
  en: {
    title: "Required Sorvantide update",
    message: "This update is required. Save your work before confirming to download, update and restart Sorvantide.",
    confirm: "Confirm and update",
    retry: "Retry update",
  },
  de: {
    title: "Erforderliches Sorvantide-Update",
    message:
      "Dieses Update ist erforderlich. Speichern Sie Ihre Arbeit. Nach der Bestätigung wird das Update heruntergeladen und Sorvantide neu gestartet.",
    confirm: "Bestätigen und aktualisieren",
    retry: "Update erneut versuchen",
  },
  ja: {
    title: "Sorvantide の必須更新",
    message: "この更新は必須です。作業を保存してください。確認後、更新をダウンロードして Sorvantide を再起動します。",
    confirm: "確認して更新",
    retry: "更新を再試行",
  },
  ko: {
    title: "Sorvantide 필수 업데이트",
    message: "필수 업데이트입니다. 작업을 저장하세요. 확인하면 업데이트를 다운로드하고 Sorvantide를 다시 시작합니다.",
    confirm: "확인 및 업데이트",
    retry: "업데이트 다시 시도",
  },
  fr: {
    title: "Mise à jour obligatoire de Sorvantide",
    message:
      "Cette mise à jour est obligatoire. Enregistrez votre travail. Après confirmation, la mise à jour sera téléchargée et Sorvantide redémarrera.",
    confirm: "Confirmer et mettre à jour",
    retry: "Réessayer la mise à jour",
  },
  es: {
    title: "Actualización obligatoria de Sorvantide",
    message:
      "Esta actualización es obligatoria. Guarde su trabajo. Al confirmar, se descargará la actualización y se reiniciará Sorvantide.",
    confirm: "Confirmar y actualizar",
    retry: "Reintentar actualización",
  },
};

export const trayTexts: Record<UiLanguage, TrayTexts> = {
  zh: { version: "版本", unknown: "尚未识别", show: "打开 Sorvantide", exit: "退出", guide: "使用引导", about: "关于", licenses: "开源许可证" },
  en: {
    version: "Version",
    unknown: "Not identified",
    show: "Open Sorvantide",
    exit: "Quit",
    guide: "Getting started",
    about: "About",
    licenses: "Open-source licenses",
  },
  de: {
    version: "Version",
    unknown: "Noch nicht erkannt",
    show: "Sorvantide öffnen",
    exit: "Beenden",
    guide: "Erste Schritte",
    about: "Über",
    licenses: "Open-Source-Lizenzen",
  },
  ja: {
    version: "バージョン",
    unknown: "未確認",
    show: "Sorvantide を開く",
    exit: "終了",
    guide: "使い方",
    about: "情報",
    licenses: "オープンソースライセンス",
  },
  ko: {
    version: "버전",
    unknown: "확인되지 않음",
    show: "Sorvantide 열기",
    exit: "종료",
    guide: "사용 안내",
    about: "정보",
    licenses: "오픈 소스 라이선스",
  },
  fr: {
    version: "Version",
    unknown: "Non identifiée",
    show: "Ouvrir Sorvantide",
    exit: "Quitter",
    guide: "Premiers pas",
    about: "À propos",
    licenses: "Licences open source",
  },
  es: {
    version: "Versión",
    unknown: "Sin identificar",
    show: "Abrir Sorvantide",
    exit: "Salir",
    guide: "Primeros pasos",
    about: "Acerca de",
    licenses: "Licencias de código abierto",
  },
};
