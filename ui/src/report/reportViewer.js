// @ts-nocheck
// The viewer embedded in every saved QA report. It runs in any browser, reads the
// report's data block and builds the review from DOM nodes: text from the data only ever
// becomes text nodes, so no message, term or segment can add mark-up to the page.
(function () {
  "use strict";

  var SEVERITY_WEIGHT = { critical: 4, error: 4, major: 3, minor: 2, warning: 2, info: 1 };
  var KNOWN_SEVERITIES = ["critical", "major", "minor", "info", "error", "warning"];
  var BLOCK_HEIGHT = { item: 350, card: 600, pills: 96 };
  var PILLS_PER_BLOCK = 24;
  // Rows (segments or group items) rendered together as one lazy block: one observed
  // placeholder per segment made a long report slow to open and to filter.
  var ROWS_PER_BLOCK = 40;
  var SEARCH_DELAY_MS = 200;
  var JUMP_URL = "http://127.0.0.1:23579/jump";
  var TAG_PATTERN = /<\/?[A-Za-z_][A-Za-z0-9_:.-]*(?:\s+[^<>]*?)?\/?>/g;
  var BUILT_IN_COPY = {
    tagCompact: "紧凑", tagFull: "完整", tagHidden: "隐藏", onlyIssues: "仅显示有问题的句段",
    criticalLabel: "Critical", majorLabel: "Major", minorLabel: "Minor", infoLabel: "Info",
    categories: "问题分类", allCategories: "全部问题", sourceHeader: "原文", targetHeader: "译文",
    suggestion: "建议", searchPlaceholder: "搜索句段 ID 或文本…", noIssuesMatched: "没有符合当前筛选条件的句段",
    jumpTooltip: "点击在 Trados 中跳转到此句段（快捷键：G）", groupInconsistencies: "分组", flatList: "平铺列表",
    batchGroupBanner: "已聚合为 {groups} 个问题组（{segments} 个句段）",
    batchGroupBannerSub: "相同的问题模式和冲突组已聚合，便于批量审阅",
    patternGroup: "相同问题组", involvedSegments: "涉及 {count} 个句段", conflictGroup: "冲突组", itemPrefix: "条目",
    diffWithPrefix: "与 #{id} 的差异", highlightDiff: "已高亮差异", jumpSuccess: "已在 Trados 中跳转到句段 #{id}",
    jumpCopiedFallback: "已复制句段 ID #{id}。请在 Trados 中按 Ctrl+G 跳转", conflictingSegmentsLabel: "冲突句段",
    emptySource: "（原文为空）", emptyTarget: "（译文为空）", currentSegment: "当前",
  };
  var STANDALONE_TEXTS = {
    zh: ["其他独立问题句段 ({count} 处)", "未形成重复模式的单条问题"],
    en: ["Other stand-alone segments ({count})", "Single issues that form no repeated pattern"],
    de: ["Weitere Einzelsegmente ({count})", "Einzelne Probleme ohne wiederkehrendes Muster"],
    ja: ["その他の単独セグメント ({count} 件)", "繰り返しパターンにならない個別の問題"],
    ko: ["기타 단독 세그먼트 ({count}개)", "반복 패턴을 이루지 않는 개별 문제"],
    fr: ["Autres segments isolés ({count})", "Problèmes isolés sans motif répété"],
    es: ["Otros segmentos aislados ({count})", "Problemas aislados sin patrón repetido"],
  };

  function start() {
    var block = document.getElementById("qa-data");
    if (!block) return;
    var data = JSON.parse(block.textContent || "{}");
    var viewer = createViewer(data);
    viewer.render();
    window.__sorvantideReport = viewer;
  }

  // The segments are written as rows of fields by position (see the exporter's
  // ReportSegmentRow): the number 0, or a field left off at the end, is its default.
  function decodeSegments(written) {
    if (!written || !Array.isArray(written.rows)) return [];
    var fileNames = written.fileNames || [];
    var rows = written.rows;
    var segments = new Array(rows.length);
    for (var i = 0; i < rows.length; i += 1) {
      var row = rows[i];
      var length = row.length;
      var displayId = length > 5 && row[5] !== 0 ? row[5] : row[0];
      segments[i] = {
        id: row[0],
        source: row[1],
        target: row[2],
        rawSource: length > 3 && row[3] !== 0 ? row[3] : row[1],
        rawTarget: length > 4 && row[4] !== 0 ? row[4] : row[2],
        displayId: displayId,
        tradosSegmentId: length > 6 && row[6] !== 0 ? row[6] : displayId,
        fileName: fileNames[length > 7 ? row[7] : 0] || "",
      };
    }
    return segments;
  }

  function createViewer(data) {
    var copy = data.copy || {};
    var segments = decodeSegments(data.segments);
    var issues = data.issues || [];
    var conflictGroups = data.conflictGroups || {};
    var diffParts = data.diffParts || {};
    var uiLang = (data.metadata && data.metadata.uiLang) || "zh";
    issues.forEach(function (issue) {
      if (issue.inconsistentGroupKey && !issue.conflictingSegments && Object.prototype.hasOwnProperty.call(conflictGroups, issue.inconsistentGroupKey)) {
        issue.conflictingSegments = conflictGroups[issue.inconsistentGroupKey];
      }
    });
    var segmentsById = new Map();
    for (var s = 0; s < segments.length; s += 1) segmentsById.set(String(segments[s].id), segments[s]);
    var issuesBySegment = new Map();
    for (var i = 0; i < issues.length; i += 1) {
      var key = String(issues[i].segmentId);
      var list = issuesBySegment.get(key);
      if (list === undefined) issuesBySegment.set(key, (list = []));
      list.push(issues[i]);
    }

    var state = {
      tagMode: "compact",
      onlyIssues: issues.length > 0,
      severities: { critical: true, major: true, minor: true, info: true, error: true, warning: true },
      category: null,
      search: "",
      sidebarCollapsed: false,
      viewMode: "flat",
    };
    var blocks = { registry: new Map(), next: 0, observer: null };
    var el = function (id) { return document.getElementById(id); };

    function text(key, values) {
      var template = Object.prototype.hasOwnProperty.call(copy, key) ? copy[key] : BUILT_IN_COPY[key] || "";
      return String(template).replace(/\{(\w+)\}/g, function (whole, name) {
        return values && values[name] !== undefined ? String(values[name]) : whole;
      });
    }

    // --- small DOM helpers: data only ever becomes text nodes ---
    function node(tag, className, content) {
      var element = document.createElement(tag);
      if (className) element.className = className;
      if (content !== undefined && content !== null) element.textContent = String(content);
      return element;
    }
    function append(parent, children) {
      children.forEach(function (child) { if (child) parent.appendChild(typeof child === "string" ? document.createTextNode(child) : child); });
      return parent;
    }

    // --- issues and messages ---
    function severityOn(issue) {
      return KNOWN_SEVERITIES.indexOf(issue.severity) >= 0 && state.severities[issue.severity] === true;
    }
    function segmentIssues(segment) {
      var list = issuesBySegment.get(String(segment.id)) || issuesBySegment.get(String(segment.displayId)) || [];
      return list.filter(severityOn);
    }
    function cleanMessage(issue) {
      var message = String(issue.message || "").trim();
      var category = String(issue.category || "").trim();
      if (category && message.indexOf(category) === 0) {
        message = message.slice(category.length).trim();
        if (message[0] === ":" || message[0] === "：") message = message.slice(1);
        message = message.trim();
      }
      return message;
    }
    function withBadges(textValue) {
      var fragment = document.createDocumentFragment();
      var pattern = /【([^】]*)】/g;
      var last = 0;
      var match;
      while ((match = pattern.exec(textValue)) !== null) {
        if (match.index > last) fragment.appendChild(document.createTextNode(textValue.slice(last, match.index)));
        fragment.appendChild(node("span", "term-badge", match[1]));
        last = match.index + match[0].length;
      }
      if (last < textValue.length) fragment.appendChild(document.createTextNode(textValue.slice(last)));
      return fragment;
    }
    function highlightWord(issue) {
      var word = (issue.targetHighlight || "").trim() || (issue.sourceHighlight || "").trim();
      if (word) return word;
      var first = (issue.targetHighlights && issue.targetHighlights[0]) || (issue.sourceHighlights && issue.sourceHighlights[0]);
      if (first && first.text) return first.text;
      var term = /【([^】]*)】/.exec(String(issue.message || ""));
      return term ? term[1] : "";
    }

    // --- segment texts: pieces of text and tag chips, highlights on plain-text offsets ---
    function tagLabel(tag) {
      var closing = tag[1] === "/";
      var selfClosing = /\/>$/.test(tag);
      var name = /^<\/?([A-Za-z_][A-Za-z0-9_:.-]*)/.exec(tag)[1];
      var attribute = /\s(?:id|mid|rid|xid|cid)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>/]+))/i.exec(tag);
      var label = attribute ? attribute[1] || attribute[2] || attribute[3] || "" : name;
      return "<" + (closing ? "/" : "") + label + (selfClosing ? "/" : "") + ">";
    }
    // The text as pieces: {text} for runs of text, {tag} for inline tags.
    function pieces(raw, plain) {
      if (state.tagMode === "hidden") return [{ text: plain !== undefined && plain !== null ? plain : raw.replace(TAG_PATTERN, "") }];
      var out = [];
      var last = 0;
      TAG_PATTERN.lastIndex = 0;
      var match;
      while ((match = TAG_PATTERN.exec(raw)) !== null) {
        if (match.index > last) out.push({ text: raw.slice(last, match.index) });
        out.push({ tag: match[0] });
        last = match.index + match[0].length;
      }
      if (last < raw.length) out.push({ text: raw.slice(last) });
      return out;
    }
    function highlightEntries(issue, side) {
      var list = issue[side + "Highlights"];
      var entries = list && list.length > 0
        ? list.map(function (entry) { return { text: entry.text, index: entry.index }; })
        : [{ text: issue[side + "Highlight"], index: issue[side + "HighlightIndex"] }];
      return entries.filter(function (entry) { return entry.text; }).map(function (entry) {
        return { text: String(entry.text), index: entry.index, className: "hl-" + (issue.severity || "warning") };
      });
    }
    // Places marks on the plain text of the runs. A mark never crosses a tag or the edge
    // of an earlier mark; of several occurrences, the one nearest the index wins.
    function placeMarks(textPieces, highlights) {
      var runs = [];
      var offset = 0;
      textPieces.forEach(function (piece) {
        if (piece.text !== undefined) { runs.push({ start: offset, end: offset + piece.text.length, text: piece.text }); offset += piece.text.length; }
      });
      var marks = [];
      var crosses = function (start, end) {
        return marks.some(function (mark) {
          return (start < mark.start && end > mark.start && end < mark.end) || (start > mark.start && start < mark.end && end > mark.end);
        });
      };
      highlights.forEach(function (highlight) {
        var found = [];
        runs.forEach(function (run) {
          var from = 0;
          var at;
          while ((at = run.text.indexOf(highlight.text, from)) >= 0) {
            var start = run.start + at;
            if (!crosses(start, start + highlight.text.length)) found.push(start);
            from = at + highlight.text.length;
          }
        });
        if (found.length === 0) return;
        var chosen = found[0];
        if (found.length > 1 && typeof highlight.index === "number") {
          found.forEach(function (start) { if (Math.abs(start - highlight.index) < Math.abs(chosen - highlight.index)) chosen = start; });
        }
        marks.push({ start: chosen, end: chosen + highlight.text.length, className: highlight.className });
      });
      return marks;
    }
    // Appends `text` (covering plain offsets from `base`) with the marks that fall in it.
    function appendMarked(parent, textValue, base, marks) {
      var inside = marks.filter(function (mark) { return mark.start >= base && mark.end <= base + textValue.length; })
        .sort(function (a, b) { return a.start - b.start || b.end - a.end; });
      var position = base;
      var index = 0;
      while (index < inside.length) {
        var mark = inside[index];
        if (mark.start > position) parent.appendChild(document.createTextNode(textValue.slice(position - base, mark.start - base)));
        var nested = [];
        index += 1;
        while (index < inside.length && inside[index].start < mark.end) { nested.push(inside[index]); index += 1; }
        var element = node("mark", mark.className);
        appendMarked(element, textValue.slice(mark.start - base, mark.end - base), mark.start, nested);
        parent.appendChild(element);
        position = mark.end;
      }
      if (position < base + textValue.length) parent.appendChild(document.createTextNode(textValue.slice(position - base)));
    }
    function renderText(raw, plain, highlights, emptyKey) {
      var container = node("div", "seg-text");
      if (!raw && !plain) { container.appendChild(node("span", "placeholder", text(emptyKey))); return container; }
      var textPieces = pieces(raw || plain || "", plain);
      var marks = placeMarks(textPieces, highlights || []);
      var offset = 0;
      textPieces.forEach(function (piece) {
        if (piece.tag !== undefined) {
          var chip = node("span", "tag-chip", state.tagMode === "full" ? piece.tag : tagLabel(piece.tag));
          chip.title = piece.tag;
          container.appendChild(chip);
        } else {
          appendMarked(container, piece.text, offset, marks);
          offset += piece.text.length;
        }
      });
      return container;
    }
    function sideHighlights(list, side) {
      return list.reduce(function (all, issue) { return all.concat(highlightEntries(issue, side)); }, []);
    }
    function diffOf(current, other) {
      var key = JSON.stringify([current, other]);
      if (Object.prototype.hasOwnProperty.call(diffParts, key)) return { parts: diffParts[key], stored: true };
      var prefix = 0;
      while (prefix < current.length && prefix < other.length && current[prefix] === other[prefix]) prefix += 1;
      var suffix = 0;
      while (suffix < current.length - prefix && suffix < other.length - prefix &&
        current[current.length - 1 - suffix] === other[other.length - 1 - suffix]) suffix += 1;
      return {
        parts: [
          { text: current.slice(0, prefix), isDifferent: false },
          { text: current.slice(prefix, current.length - suffix), isDifferent: true },
          { text: current.slice(current.length - suffix), isDifferent: false },
        ],
        stored: false,
      };
    }
    function renderDiff(current, other) {
      var container = node("div", "seg-text");
      diffOf(current, other).parts.forEach(function (part) {
        if (!part.text) return;
        container.appendChild(part.isDifferent ? node("mark", "diff-highlight", part.text) : document.createTextNode(part.text));
      });
      return container;
    }

    // --- lazy blocks ---
    function resetBlocks() {
      if (blocks.observer) blocks.observer.disconnect();
      blocks.registry = new Map();
      blocks.observer = null;
    }
    function observer() {
      if (blocks.observer || typeof IntersectionObserver === "undefined") return blocks.observer;
      blocks.observer = new IntersectionObserver(function (entries) {
        entries.forEach(function (entry) {
          var number = Number(entry.target.getAttribute("data-report-block"));
          if (entry.isIntersecting) mountBlock(number); else unmountBlock(number);
        });
      }, { root: el("gridContainer"), rootMargin: "900px 0px 900px 0px" });
      return blocks.observer;
    }
    function makeBlock(estimate, renderContent) {
      var number = blocks.next++;
      var placeholder = node("div", "report-block");
      placeholder.setAttribute("data-report-block", String(number));
      placeholder.style.minHeight = estimate + "px";
      blocks.registry.set(number, { element: placeholder, render: renderContent, mounted: false, height: estimate });
      return placeholder;
    }
    // Appends `items` to `parent` as lazy blocks of ROWS_PER_BLOCK rows each.
    function inBlocks(parent, items, renderRow) {
      for (var from = 0; from < items.length; from += ROWS_PER_BLOCK) {
        (function (slice) {
          parent.appendChild(makeBlock(BLOCK_HEIGHT.item * slice.length, function () {
            var fragment = document.createDocumentFragment();
            slice.forEach(function (item, index) { fragment.appendChild(renderRow(item, index)); });
            return fragment;
          }));
        })(items.slice(from, from + ROWS_PER_BLOCK));
      }
    }
    // Observes freshly written blocks and renders the first two at once.
    function activateBlocks(container) {
      var written = Array.prototype.slice.call(container.querySelectorAll("[data-report-block]")).filter(function (element) {
        var entry = blocks.registry.get(Number(element.getAttribute("data-report-block")));
        return entry && !entry.mounted;
      });
      var watcher = observer();
      written.forEach(function (element, index) {
        if (!watcher || index < 2) mountBlock(Number(element.getAttribute("data-report-block")));
        if (watcher) watcher.observe(element);
      });
    }
    function mountBlock(number) {
      var entry = blocks.registry.get(number);
      if (!entry || entry.mounted) return;
      entry.mounted = true;
      entry.element.style.minHeight = "";
      entry.element.appendChild(entry.render());
      activateBlocks(entry.element);
    }
    function unmountBlock(number) {
      var entry = blocks.registry.get(number);
      if (!entry || !entry.mounted) return;
      var height = Math.max(1, entry.element.offsetHeight || entry.element.getBoundingClientRect().height || 1);
      entry.element.querySelectorAll("[data-report-block]").forEach(function (inner) {
        var innerNumber = Number(inner.getAttribute("data-report-block"));
        if (blocks.observer) blocks.observer.unobserve(inner);
        blocks.registry.delete(innerNumber);
      });
      entry.element.textContent = "";
      entry.element.style.minHeight = height + "px";
      entry.mounted = false;
    }

    // --- jump ---
    function jumpButton(label, jumpId, fileName, className) {
      var button = node("button", className || "jump-btn", label);
      button.type = "button";
      button.setAttribute("data-jump-id", String(jumpId));
      button.setAttribute("data-file", fileName || "");
      button.title = text("jumpTooltip");
      return button;
    }
    var toastTimer = null;
    function toast(message) {
      var container = el("toastContainer");
      if (!container) return;
      container.textContent = "";
      container.appendChild(node("div", "toast", message));
      if (toastTimer) clearTimeout(toastTimer);
      toastTimer = setTimeout(function () { container.textContent = ""; }, 3500);
    }
    function openProtocolLink(id, fileName) {
      try {
        var frame = el("trados-protocol-frame");
        if (!frame) {
          frame = document.createElement("iframe");
          frame.id = "trados-protocol-frame";
          frame.style.display = "none";
          document.body.appendChild(frame);
        }
        frame.src = "trados://jump?id=" + encodeURIComponent(id) + "&file=" + encodeURIComponent(fileName);
      } catch (ignored) { /* the fall-back link is best effort */ }
    }
    function jump(id, fileName) {
      try { if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(id).catch(function () {}); } catch (ignored) { /* no clipboard */ }
      var url = JUMP_URL + "?id=" + encodeURIComponent(id) + "&file=" + encodeURIComponent(fileName || "");
      return fetch(url, { mode: "cors" })
        .then(function (response) { return response.json(); })
        .then(function (answer) {
          toast(text(answer && answer.ok === true ? "jumpSuccess" : "jumpCopiedFallback", { id: id }));
        }, function () {
          toast(text("jumpCopiedFallback", { id: id }));
          openProtocolLink(id, fileName || "");
        });
    }
    var pointerTarget = null;
    // The first jump element of the view on screen; the other view keeps no rows.
    function firstShownJumpElement() {
      var view = state.viewMode === "grouped" ? el("groupedView") : el("flatTable");
      if (!view || view.classList.contains("hidden")) return null;
      return view.querySelector("[data-jump-id]");
    }
    function jumpFromKey() {
      var row = pointerTarget && pointerTarget.closest ? pointerTarget.closest(".seg-row, .group-item") : null;
      var target = (row && row.querySelector("[data-jump-id]")) || firstShownJumpElement();
      if (target) return jump(target.getAttribute("data-jump-id"), target.getAttribute("data-file") || "");
      return null;
    }

    // --- groups ---
    function categoryMatches(issue) { return state.category === null || (issue.category || "") === state.category; }
    function countedIssues() {
      return issues.filter(function (issue) { return severityOn(issue) && categoryMatches(issue); });
    }
    function hasAggregatableGroups() {
      var seen = new Set();
      return countedIssues().some(function (issue) {
        if (issue.inconsistentGroupKey) return true;
        var key = (issue.category || "") + "::" + cleanMessage(issue);
        if (seen.has(key)) return true;
        seen.add(key);
        return false;
      });
    }
    function naturalCompare(a, b) {
      return String(a).localeCompare(String(b), undefined, { numeric: true });
    }
    function computeGroups() {
      var inconsistency = new Map();
      var patterns = new Map();
      countedIssues().forEach(function (issue) {
        var segment = segmentsById.get(String(issue.segmentId));
        if (!segment) return;
        if (issue.inconsistentGroupKey) {
          var key = issue.inconsistentGroupKey;
          if (!inconsistency.has(key)) {
            inconsistency.set(key, {
              kind: "inconsistency", key: key,
              category: issue.category || (key.indexOf("tgt:") === 0 ? "原文不一致" : "译文不一致"),
              sharedText: key.slice(4), type: key.indexOf("tgt:") === 0 ? "target" : "source",
              severity: issue.severity, items: [], seen: new Set(),
            });
          }
          var group = inconsistency.get(key);
          if (!group.seen.has(segment.id)) { group.seen.add(segment.id); group.items.push({ segment: segment, issue: issue }); }
          return;
        }
        var word = highlightWord(issue);
        var patternKey = (issue.category || "General") + "::" + cleanMessage(issue) + (word ? "::" + word : "");
        if (!patterns.has(patternKey)) {
          patterns.set(patternKey, {
            kind: "pattern", category: issue.category || "General", message: cleanMessage(issue), word: word,
            severity: issue.severity || "info", first: issue, withCandidates: null, items: [], seen: new Set(),
          });
        }
        var pattern = patterns.get(patternKey);
        if ((SEVERITY_WEIGHT[issue.severity] || 0) > (SEVERITY_WEIGHT[pattern.severity] || 0)) pattern.severity = issue.severity;
        if (!pattern.withCandidates && issue.candidates && issue.candidates.length > 0) pattern.withCandidates = issue;
        if (!pattern.seen.has(segment.id)) { pattern.seen.add(segment.id); pattern.items.push({ segment: segment, issue: issue }); }
      });
      var inconsistencyGroups = Array.from(inconsistency.values()).filter(function (group) { return group.items.length >= 2; });
      var patternGroups = Array.from(patterns.values()).filter(function (group) { return group.items.length >= 2; });
      patternGroups.forEach(function (group) {
        group.items.sort(function (a, b) { return naturalCompare(a.segment.displayId || a.segment.id, b.segment.displayId || b.segment.id); });
      });
      patternGroups.sort(function (a, b) {
        return (SEVERITY_WEIGHT[b.severity] || 0) - (SEVERITY_WEIGHT[a.severity] || 0) || b.items.length - a.items.length;
      });
      return inconsistencyGroups.concat(patternGroups);
    }

    // --- rendering ---
    function displayIdOf(segment) { return segment.displayId || segment.id; }
    // Group items with their position in the group, from 1.
    function numbered(items) {
      return items.map(function (item, index) { return { segment: item.segment, issue: item.issue, position: index + 1 }; });
    }
    function jumpIdOf(segment) { return segment.tradosSegmentId || segment.displayId || segment.id; }
    function issueLine(issue) {
      var line = node("div", "issue-line");
      append(line, [node("span", "sev-badge sev-" + issue.severity, issue.severity), node("span", "issue-cat", (issue.category || "") + ":"), withBadges(cleanMessage(issue))]);
      return line;
    }
    function suggestionRow(issue) {
      if (issue.candidates && issue.candidates.length > 0) {
        var row = node("div", "suggestion-row", "› " + (issue.suggestion || text("suggestion")));
        issue.candidates.forEach(function (candidate) { row.appendChild(node("span", "candidate-chip", candidate)); });
        return row;
      }
      if (issue.suggestion) {
        var plain = node("div", "suggestion-row", "› " + text("suggestion") + ": ");
        plain.appendChild(withBadges(String(issue.suggestion)));
        return plain;
      }
      return null;
    }
    function conflictBox(segment, issue) {
      var list = issue.conflictingSegments || [];
      var key = issue.inconsistentGroupKey || "";
      var side = key.indexOf("tgt:") === 0 ? "source" : "target";
      var other = list.find(function (entry) { return entry[side] !== segment[side]; });
      if (!other || !segmentsById.has(String(other.segmentId))) return null;
      var box = node("div", "conflict-box", "⇄ " + text("conflictingSegmentsLabel") + ":");
      for (var from = 0; from < list.length; from += PILLS_PER_BLOCK) {
        (function (slice) {
          box.appendChild(makeBlock(BLOCK_HEIGHT.pills, function () {
            var pills = node("div", "conflict-pills");
            slice.forEach(function (entry) {
              if (String(entry.segmentId) === String(segment.id)) {
                pills.appendChild(node("span", "conflict-pill", "#" + displayIdOf(segment) + " (" + text("currentSegment") + ")"));
              } else {
                var target = segmentsById.get(String(entry.segmentId));
                pills.appendChild(jumpButton("#" + entry.displayId + " ↗", target ? jumpIdOf(target) : entry.displayId, segment.fileName, "conflict-pill"));
              }
            });
            return pills;
          }));
        })(list.slice(from, from + PILLS_PER_BLOCK));
      }
      box.appendChild(node("div", "diff-label", text("diffWithPrefix", { id: other.displayId })));
      box.appendChild(renderDiff(segment[side], segmentsById.get(String(other.segmentId))[side]));
      return box;
    }
    function flatRow(segment) {
      var counted = segmentIssues(segment);
      var row = node("div", "seg-row");
      if (counted.length > 0) {
        var strongest = counted.some(function (i) { return i.severity === "critical" || i.severity === "error"; }) ? "has-critical"
          : counted.some(function (i) { return i.severity === "major"; }) ? "has-major"
          : counted.some(function (i) { return i.severity === "minor" || i.severity === "warning"; }) ? "has-minor" : "has-info";
        row.classList.add(strongest);
      }
      var idCell = node("div", "cell id-cell", displayIdOf(segment));
      idCell.setAttribute("data-jump-id", String(jumpIdOf(segment)));
      idCell.setAttribute("data-file", segment.fileName || "");
      idCell.title = text("jumpTooltip");
      var source = node("div", "cell");
      source.appendChild(renderText(segment.rawSource, segment.source, sideHighlights(counted, "source"), "emptySource"));
      var target = node("div", "cell");
      target.appendChild(renderText(segment.rawTarget, segment.target, sideHighlights(counted, "target"), "emptyTarget"));
      append(row, [idCell, source, target]);
      if (counted.length > 0) {
        var drawer = node("div", "issue-drawer");
        counted.forEach(function (issue) {
          append(drawer, [issueLine(issue), suggestionRow(issue)]);
          if (issue.conflictingSegments && issue.conflictingSegments.length > 0) drawer.appendChild(conflictBox(segment, issue));
        });
        row.appendChild(drawer);
      }
      return row;
    }
    // The lower-cased texts a search looks in, worked out on the first search and kept:
    // a search over every segment then lower-cases nothing. A line break parts them, as
    // no query holds one (a search field drops line breaks).
    var searchTexts = new WeakMap();
    function searchable(record, values) {
      var known = searchTexts.get(record);
      if (known === undefined) {
        known = values.map(function (value) { return value === undefined || value === null ? "" : String(value); }).join("\n").toLowerCase();
        searchTexts.set(record, known);
      }
      return known;
    }
    function searchHit(query, values) {
      return values.some(function (value) { return value !== undefined && value !== null && String(value).toLowerCase().indexOf(query) >= 0; });
    }
    function renderFlat(query) {
      var body = el("tableBody");
      body.textContent = "";
      var shown = segments.filter(function (segment) {
        var counted = segmentIssues(segment);
        if (state.onlyIssues && counted.length === 0) return false;
        if (state.category !== null && !counted.some(function (issue) { return (issue.category || "") === state.category; })) return false;
        if (!query) return true;
        return searchable(segment, [displayIdOf(segment), segment.source, segment.target]).indexOf(query) >= 0 ||
          counted.some(function (issue) { return searchable(issue, [issue.message, issue.suggestion]).indexOf(query) >= 0; });
      });
      el("flatTable").classList.remove("hidden");
      el("groupedView").classList.add("hidden");
      el("emptyMessage").classList.toggle("hidden", shown.length > 0);
      el("groupedView").textContent = "";
      inBlocks(body, shown, function (segment) { return flatRow(segment); });
      activateBlocks(body);
    }
    function memberList(group) {
      var ids = group.items.slice(0, 20).map(function (item) { return displayIdOf(item.segment); }).join("、");
      return node("span", "member-list", "(" + ids + (group.items.length > 20 ? "…" : "") + ")");
    }
    function itemHeader(item, position, count) {
      var header = node("div", "item-header");
      append(header, [jumpButton("ID: " + displayIdOf(item.segment), jumpIdOf(item.segment), item.segment.fileName),
        " (" + text("itemPrefix") + " " + position + "/" + count + ")"]);
      return header;
    }
    function patternCard(group, position) {
      var card = node("div", "group-card pattern-card sev-border-" + group.severity);
      var header = node("div", "group-header");
      append(header, [node("span", "sev-badge sev-" + group.severity, String(group.severity).toUpperCase()),
        node("strong", null, text("patternGroup") + " #" + position), node("span", "cat-badge", group.category),
        group.word ? node("span", "term-badge", group.word) : null, memberList(group),
        node("span", "involved", text("involvedSegments", { count: group.items.length }))]);
      var body = node("div", "group-body");
      if (group.word && group.message.indexOf(group.word) < 0) body.appendChild(node("span", "term-badge", group.word));
      body.appendChild(withBadges(group.message));
      var suggestion = suggestionRow(group.withCandidates || group.first);
      if (suggestion) body.appendChild(suggestion);
      append(card, [header, body]);
      inBlocks(card, numbered(group.items), function (item) {
        var row = node("div", "group-item");
        var cols = node("div", "group-item-cols");
        append(cols, [renderText(item.segment.rawSource, item.segment.source, highlightEntries(item.issue, "source"), "emptySource"),
          renderText(item.segment.rawTarget, item.segment.target, highlightEntries(item.issue, "target"), "emptyTarget")]);
        return append(row, [itemHeader(item, item.position, group.items.length), cols]);
      });
      return card;
    }
    function inconsistencyCard(group, position) {
      var card = node("div", "group-card conflict-card");
      var header = node("div", "group-header");
      append(header, [node("strong", null, text("conflictGroup") + " #" + position), node("span", "cat-badge", group.category), memberList(group)]);
      card.appendChild(header);
      var compared = group.type === "target" ? "source" : "target";
      inBlocks(card, numbered(group.items), function (item) {
        var row = node("div", "group-item");
        var other = group.items.find(function (candidate) { return candidate.segment[compared] !== item.segment[compared]; });
        var comparedView = other ? renderDiff(item.segment[compared], other.segment[compared]) : renderText(item.segment["raw" + (compared === "source" ? "Source" : "Target")], item.segment[compared], [], compared === "source" ? "emptySource" : "emptyTarget");
        var stored = other ? diffOf(item.segment[compared], other.segment[compared]) : null;
        var otherSide = compared === "source" ? "target" : "source";
        var otherView = renderText(item.segment[otherSide === "source" ? "rawSource" : "rawTarget"], item.segment[otherSide], [], otherSide === "source" ? "emptySource" : "emptyTarget");
        var cols = node("div", "group-item-cols");
        append(cols, compared === "source" ? [comparedView, otherView] : [otherView, comparedView]);
        append(row, [itemHeader(item, item.position, group.items.length)]);
        if (stored && stored.stored && stored.parts.some(function (part) { return part.isDifferent; })) row.appendChild(node("span", "cat-badge", "⇄ " + text("highlightDiff")));
        return append(row, [cols]);
      });
      return card;
    }
    function renderGrouped(query) {
      var groups = computeGroups();
      if (query) {
        groups = groups.filter(function (group) {
          return searchHit(query, [group.category, group.message, group.sharedText]) ||
            group.items.some(function (item) { return searchHit(query, [displayIdOf(item.segment), item.segment.source, item.segment.target]); });
        });
      }
      var view = el("groupedView");
      view.textContent = "";
      el("tableBody").textContent = "";
      if (groups.length === 0) {
        el("flatTable").classList.add("hidden");
        view.classList.add("hidden");
        el("emptyMessage").classList.remove("hidden");
        return;
      }
      el("flatTable").classList.add("hidden");
      el("emptyMessage").classList.add("hidden");
      view.classList.remove("hidden");
      var itemCount = groups.reduce(function (sum, group) { return sum + group.items.length; }, 0);
      var banner = node("div", "group-banner");
      append(banner, [node("div", null, "🗂️ " + text("batchGroupBanner", { groups: groups.length, segments: itemCount })),
        node("div", "group-banner-sub", text("batchGroupBannerSub"))]);
      view.appendChild(banner);
      var inGroups = new Set();
      groups.forEach(function (group, index) {
        group.items.forEach(function (item) { inGroups.add(String(item.segment.id)); });
        view.appendChild(makeBlock(BLOCK_HEIGHT.card, function () {
          return group.kind === "pattern" ? patternCard(group, index + 1) : inconsistencyCard(group, index + 1);
        }));
      });
      var standalone = segments.filter(function (segment) {
        if (inGroups.has(String(segment.id))) return false;
        return segmentIssues(segment).some(categoryMatches);
      });
      if (standalone.length > 0) {
        var texts = STANDALONE_TEXTS[uiLang] || STANDALONE_TEXTS.en;
        view.appendChild(node("h3", "standalone-heading", "📄 " + texts[0].replace("{count}", String(standalone.length))));
        view.appendChild(node("div", "group-banner-sub", texts[1]));
        inBlocks(view, standalone, function (segment) {
          var row = node("div", "group-item");
          var counted = segmentIssues(segment).filter(categoryMatches);
          var cols = node("div", "group-item-cols");
          append(cols, [renderText(segment.rawSource, segment.source, sideHighlights(counted, "source"), "emptySource"),
            renderText(segment.rawTarget, segment.target, sideHighlights(counted, "target"), "emptyTarget")]);
          append(row, [jumpButton("ID: " + displayIdOf(segment), jumpIdOf(segment), segment.fileName), cols]);
          counted.forEach(function (issue) {
            var line = node("div", "issue-line");
            append(line, [node("strong", null, String(issue.severity).toUpperCase() + " "), node("span", "issue-cat", (issue.category || "") + ":"), withBadges(cleanMessage(issue))]);
            row.appendChild(line);
          });
          return row;
        });
      }
      activateBlocks(view);
    }
    function renderSidebar() {
      var list = el("categoryList");
      list.textContent = "";
      var counts = new Map();
      var total = 0;
      // Keyed by the category as the filter compares it: the empty one is shown as "Other"
      // and selects the issues without a category.
      issues.filter(severityOn).forEach(function (issue) {
        var key = issue.category || "";
        var entry = counts.get(key) || { count: 0, severity: issue.severity };
        entry.count += 1;
        if ((SEVERITY_WEIGHT[issue.severity] || 0) > (SEVERITY_WEIGHT[entry.severity] || 0)) entry.severity = issue.severity;
        counts.set(key, entry);
        total += 1;
      });
      var item = function (label, count, active, onClick, severity) {
        var row = node("div", "cat-item" + (active ? " active" : ""));
        if (severity) row.appendChild(node("span", "sev-dot dot-" + severity));
        var name = node("span", "cat-name", label);
        name.title = label;
        append(row, [name, node("span", "cat-count", count)]);
        row.addEventListener("click", onClick);
        return row;
      };
      list.appendChild(item(text("allCategories"), total, state.category === null, function () { selectCategory(null); }));
      Array.from(counts.entries()).sort(function (a, b) { return b[1].count - a[1].count; }).forEach(function (entry) {
        list.appendChild(item(entry[0] || "Other", entry[1].count, state.category === entry[0], function () { selectCategory(entry[0]); }, entry[1].severity));
      });
    }
    function render() {
      resetBlocks();
      var groupsAvailable = hasAggregatableGroups();
      el("viewModeGroup").classList.toggle("hidden", !groupsAvailable);
      if (!groupsAvailable) state.viewMode = "flat";
      el("btnModeGrouped").classList.toggle("active", state.viewMode === "grouped");
      el("btnModeFlat").classList.toggle("active", state.viewMode === "flat");
      var query = state.search.trim().toLowerCase();
      if (state.viewMode === "grouped") renderGrouped(query); else renderFlat(query);
      renderSidebar();
    }

    // --- controls ---
    function selectCategory(category) {
      state.category = category;
      if (!state.onlyIssues || category === null) state.viewMode = "flat";
      else state.viewMode = hasAggregatableGroups() ? "grouped" : "flat";
      render();
    }
    function bind() {
      el("tagModeGroup").addEventListener("click", function (event) {
        var button = event.target.closest && event.target.closest("[data-mode]");
        if (!button) return;
        state.tagMode = button.getAttribute("data-mode");
        el("tagModeGroup").querySelectorAll("[data-mode]").forEach(function (b) { b.classList.toggle("active", b === button); });
        render();
      });
      el("viewModeGroup").addEventListener("click", function (event) {
        var button = event.target.closest && event.target.closest("[data-view-mode]");
        if (!button) return;
        state.viewMode = button.getAttribute("data-view-mode");
        if (state.viewMode === "grouped" && !state.onlyIssues) {
          state.onlyIssues = true;
          el("showOnlyIssuesCheckbox").checked = true;
        }
        render();
      });
      el("showOnlyIssuesCheckbox").addEventListener("change", function (event) {
        state.onlyIssues = event.target.checked;
        if (!state.onlyIssues) state.viewMode = "flat";
        render();
      });
      document.querySelectorAll(".sev-pill[data-sev]").forEach(function (pill) {
        pill.addEventListener("click", function () {
          var severity = pill.getAttribute("data-sev");
          var on = !state.severities[severity];
          state.severities[severity] = on;
          if (severity === "critical") state.severities.error = on;
          if (severity === "minor") state.severities.warning = on;
          pill.classList.toggle("active", on);
          render();
        });
      });
      // Typing renders once the keys pause, not on every key.
      var searchTimer = null;
      el("searchInput").addEventListener("input", function (event) {
        state.search = event.target.value;
        if (searchTimer) clearTimeout(searchTimer);
        searchTimer = setTimeout(function () { searchTimer = null; render(); }, SEARCH_DELAY_MS);
      });
      el("sidebarToggleBtn").addEventListener("click", function () {
        state.sidebarCollapsed = !state.sidebarCollapsed;
        el("categorySidebar").classList.toggle("collapsed", state.sidebarCollapsed);
        el("sidebarToggleBtn").textContent = state.sidebarCollapsed ? "◀" : "▶";
      });
      document.addEventListener("click", function (event) {
        var target = event.target.closest && event.target.closest("[data-jump-id]");
        if (!target) return;
        event.preventDefault();
        jump(target.getAttribute("data-jump-id"), target.getAttribute("data-file") || "");
      });
      document.addEventListener("mousemove", function (event) { pointerTarget = event.target; });
      window.addEventListener("keydown", function (event) {
        if (event.key !== "g" && event.key !== "G") return;
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        var active = document.activeElement;
        if (active && (active.tagName === "INPUT" || active.tagName === "TEXTAREA" || active.isContentEditable)) return;
        jumpFromKey();
      });
    }

    bind();
    return { render: render, state: state, jump: jump, computeGroups: computeGroups };
  }

  try {
    start();
  } catch (error) {
    console.error("QA Report Initialization Error:", error);
  }
})();
