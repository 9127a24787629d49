// The report page's own style sheet: the report is one self-contained file.
export const REPORT_STYLE = `
:root{--bg-dark:#141414;--bg-header:#141414;--text-header:#E4E3E0;--bg-table-header:#F5F5F3;
--border-color:rgba(20,20,20,0.12);--border-dark:rgba(255,255,255,0.15);
--font-mono:"JetBrains Mono","SFMono-Regular",Consolas,"Liberation Mono",monospace;
--font-sans:"Inter","Segoe UI","Noto Sans","Helvetica Neue",Arial,sans-serif;
--red:#dc2626;--orange:#ea580c;--yellow:#f59e0b;--blue:#3b82f6}
*{box-sizing:border-box}
html,body{margin:0;height:100%}
body{display:flex;flex-direction:column;height:100vh;overflow:hidden;background:#fafafa;color:#1c1917;font-family:var(--font-sans);font-size:13px}
header{height:48px;flex:none;display:flex;align-items:center;justify-content:space-between;gap:12px;padding:0 16px;background:var(--bg-header);color:var(--text-header)}
.header-left,.header-controls{display:flex;align-items:center;gap:8px;min-width:0}
.brand-logo-container{display:flex;align-items:center;gap:6px}
.brand-logo-name{font-weight:700;letter-spacing:.02em}
.brand-logo-sofa{width:72px;height:22px;color:var(--text-header)}
.divider{width:1px;height:20px;background:var(--border-dark)}
.doc-pill,.lang-badge{font-size:11px;padding:3px 8px;border-radius:999px;background:rgba(255,255,255,.08);white-space:nowrap}
.doc-pill{overflow:hidden;text-overflow:ellipsis;max-width:260px}
.btn-group{display:flex;border-radius:6px;overflow:hidden;background:rgba(255,255,255,.08)}
.btn-group button,.sev-pill{white-space:nowrap;font:inherit;font-size:11px;color:var(--text-header);background:transparent;border:0;padding:4px 8px;cursor:pointer}
.btn-group button.active{background:#fff;color:#141414}
#btnModeGrouped.active{background:#fbbf24;color:#141414}
.check-label{font-size:11px;display:flex;align-items:center;gap:4px;white-space:nowrap}
.sev-pill{display:flex;align-items:center;gap:4px;border-radius:999px;background:rgba(255,255,255,.08)}
.sev-pill:not(.active){opacity:.35}
.sev-dot{width:7px;height:7px;border-radius:50%}
.dot-critical,.dot-error{background:var(--red)}.dot-major{background:var(--orange)}.dot-minor,.dot-warning{background:var(--yellow)}.dot-info{background:var(--blue)}
#searchInput{font:inherit;font-size:11px;width:170px;transition:width .2s;padding:4px 8px;border-radius:6px;border:1px solid var(--border-dark);background:rgba(255,255,255,.08);color:var(--text-header)}
#searchInput:focus{width:210px;outline:none;background:rgba(255,255,255,.14)}
.main-layout{flex:1;display:flex;min-height:0}
#gridContainer{flex:1;overflow:auto;min-width:0}
.view-container,.conflict-container,#emptyMessage{max-width:1160px;margin:0 auto;padding:16px 20px}
.hidden{display:none!important}
.trados-workbench{display:grid;grid-template-columns:56px 1fr 1fr;border:1px solid var(--border-color);background:#fff}
.grid-header{display:contents}
.grid-header>div{background:var(--bg-table-header);font-weight:600;padding:6px 8px;border-bottom:1px solid var(--border-color);position:sticky;top:0;z-index:1}
#tableBody>.report-block{grid-column:1/-1}
.seg-row{display:grid;grid-template-columns:56px 1fr 1fr}
.seg-row>.cell{padding:8px;border-bottom:1px solid var(--border-color);white-space:pre-wrap;word-break:break-word;line-height:1.55}
.id-cell{font-family:var(--font-mono);font-size:11px;color:#57534e;cursor:pointer}
.id-cell:hover{text-decoration:underline}
.has-critical>.cell{background:rgba(254,226,226,.5)}.has-major>.cell{background:rgba(255,237,213,.5)}
.has-minor>.cell{background:rgba(254,243,199,.45)}.has-info>.cell{background:rgba(219,234,254,.45)}
.issue-drawer{grid-column:1/-1;padding:6px 12px 10px 64px;border-bottom:1px solid var(--border-color)}
.has-critical .issue-drawer{background:rgba(254,226,226,1)}.has-major .issue-drawer{background:rgba(255,237,213,1)}
.has-minor .issue-drawer{background:rgba(254,243,199,1)}.has-info .issue-drawer{background:rgba(219,234,254,1)}
.issue-line{margin:3px 0}
.sev-badge{display:inline-block;font-size:8.5px;font-weight:700;text-transform:uppercase;color:#fff;padding:1px 5px;border-radius:3px;margin-right:6px;vertical-align:1px}
.sev-critical,.sev-error{background:#dc2626}.sev-major{background:#ea580c}.sev-minor,.sev-warning{background:#f59e0b;color:#000}.sev-info{background:#3b82f6}
.issue-cat{font-weight:600;margin-right:4px}
.term-badge{display:inline-block;background:#7B168C;color:#fff;border-radius:4px;padding:0 5px;margin:0 1px}
.suggestion-row{color:#44403c;margin-top:2px}
.candidate-chip{display:inline-block;border:1px solid var(--border-color);border-radius:4px;padding:0 5px;margin-left:4px;background:#fff}
mark{border-radius:2px;padding:0 1px}
.hl-critical,.hl-error{background:#fee2e2;color:#991b1b;border-bottom:2px solid #dc2626}
.hl-major{background:#ffedd5;color:#9a3412}.hl-minor,.hl-warning{background:#fef3c7;color:#92400e}.hl-info{background:#dbeafe;color:#1e40af}
.diff-highlight{background:#fef08a;color:#713f12}
.tag-chip{display:inline-block;font-family:var(--font-mono);font-size:10px;color:#57534e;background:#e7e5e4;border-radius:3px;padding:0 3px;margin:0 1px;vertical-align:1px}
.placeholder{color:#a8a29e;font-style:italic}
.group-banner{background:#fff;border:1px solid var(--border-color);border-radius:8px;padding:10px 14px;margin-bottom:12px}
.group-banner-sub{color:#78716c;font-size:11px}
.group-card{background:#fff;border:1px solid var(--border-color);border-radius:8px;margin-bottom:14px;overflow:hidden}
.pattern-card{border-left:3px solid var(--yellow)}
.pattern-card.sev-border-critical,.pattern-card.sev-border-error{border-left-color:var(--red)}
.pattern-card.sev-border-major{border-left-color:var(--orange)}.pattern-card.sev-border-info{border-left-color:var(--blue)}
.group-header{padding:8px 12px;border-bottom:1px solid var(--border-color);display:flex;gap:8px;align-items:center;flex-wrap:wrap}
.group-body{padding:8px 12px}
.group-item{border-top:1px dashed var(--border-color);padding:8px 12px}
.group-item-cols{display:grid;grid-template-columns:1fr 1fr;gap:12px;white-space:pre-wrap;word-break:break-word}
.jump-btn,.conflict-pill{font:inherit;font-size:11px;border:1px solid var(--border-color);background:#fafaf9;border-radius:4px;padding:1px 6px;cursor:pointer}
.cat-badge{font-size:11px;background:#f5f5f4;border-radius:4px;padding:1px 6px}
.member-list{color:#78716c;font-size:11px}
.conflict-box{margin-top:6px;padding:6px 8px;border:1px solid var(--border-color);border-radius:6px;background:#fff}
.conflict-pills{max-height:144px;overflow:auto;display:flex;flex-wrap:wrap;gap:4px;margin:4px 0}
.sidebar{width:220px;flex:none;border-left:1px solid var(--border-color);background:#fff;overflow:auto}
.sidebar.collapsed{width:32px}
.sidebar.collapsed #categoryList,.sidebar.collapsed #catSidebarTitle{display:none}
.sidebar-header{display:flex;align-items:center;justify-content:space-between;padding:8px;font-weight:600}
.sidebar-header button{border:0;background:transparent;cursor:pointer}
.cat-item{display:flex;align-items:center;gap:6px;padding:5px 8px;cursor:pointer;font-size:12px}
.cat-item .cat-name{flex:1;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.cat-item.active{background:#1c1917;color:#fff}
#toastContainer{position:fixed;right:24px;bottom:24px;z-index:10}
.toast{background:#1c1917;color:#fff;padding:10px 14px;border-radius:8px;font-size:12px;animation:toast-in .25s ease-out}
@keyframes toast-in{from{opacity:0;transform:translateY(12px)}to{opacity:1;transform:none}}
`;
