"""``--report-html FILE``: one self-contained page (no network, no external files).

It shows the size of the package before and after, by distribution installed in the
input (when there are any), by folder (every file of the package counts, reached or not)
and by file reached, as pairs of bars on one scale, and
a table of the removals (files that --drop-unreached deleted among them). The page is drawn in HTML and CSS
alone; a short script makes the table sortable and marks the page as drawn
(``data-bars-drawn`` on the body: the number of bars with a width), which tests read.
"""

import html
from collections import defaultdict
from pathlib import PurePosixPath

from vorn.reports.document import COMPUTED_NAME, DELETED, DROPPED, LEFT_AS_IS, NOT_REACHED, REWRITTEN
from vorn.reports.text import human_size, percent_change

STYLE = """
body { font: 14px/1.4 system-ui, sans-serif; margin: 2em; color: #222; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 2em; }
.summary td { padding: 0 1.5em 0 0; }
.chart { display: grid; grid-template-columns: minmax(12em, 28em) 1fr; gap: 2px 1em; align-items: center; }
.name { overflow-wrap: anywhere; font-family: ui-monospace, monospace; font-size: 12px; }
.bars { position: relative; height: 18px; }
.bar { position: absolute; left: 0; height: 8px; border-radius: 2px; }
.bar.before { top: 0; background: #c9ced6; }
.bar.after { top: 9px; background: #2f7d4f; }
.legend span { display: inline-block; width: 1em; height: .7em; margin: 0 .3em 0 1em; }
table.removals { border-collapse: collapse; }
table.removals th, table.removals td { padding: 2px 10px; border-bottom: 1px solid #eee; text-align: right; }
table.removals th { cursor: pointer; background: #f4f5f7; }
table.removals td.path, table.removals th.path { text-align: left; font-family: ui-monospace, monospace; }
"""

SCRIPT = """
document.querySelectorAll("table.removals th").forEach(function (header, column) {
  header.addEventListener("click", function () {
    var body = header.closest("table").tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    var numeric = header.dataset.numeric === "1";
    var ascending = header.dataset.order !== "ascending";
    rows.sort(function (a, b) {
      var x = a.cells[column].dataset.value, y = b.cells[column].dataset.value;
      var order = numeric ? Number(x) - Number(y) : x.localeCompare(y);
      return ascending ? order : -order;
    });
    header.dataset.order = ascending ? "ascending" : "descending";
    rows.forEach(function (row) { body.appendChild(row); });
  });
});
document.body.dataset.barsDrawn = String(Array.prototype.filter.call(
  document.querySelectorAll(".bar"), function (bar) { return bar.getBoundingClientRect().width > 0; }).length);
"""


def render_html(document):
    e = html.escape
    before, after = document["bytes_before"], document["bytes_after"]
    files = [file for file in document["files"] if file["state"] != NOT_REACHED]
    removals = [
        file for file in files if file["state"] in (REWRITTEN, DELETED, DROPPED) and file["bytes_after"] < file["bytes_before"]
    ]
    removals.sort(key=lambda file: (file["bytes_after"] - file["bytes_before"], file["path"]))
    not_reached = [file for file in document["files"] if file["state"] == NOT_REACHED]
    dropped = [file for file in document["files"] if file["state"] == DROPPED]
    kept_whole = [file for file in document["files"] if file["state"] == LEFT_AS_IS and file["reason"] == COMPUTED_NAME]
    parts = [
        "<!DOCTYPE html>",
        '<html lang="en"><head><meta charset="utf-8">',
        f"<title>vorn: {e(document['package'])}</title>",
        f"<style>{STYLE}</style></head><body>",
        f"<h1>vorn shook <code>{e(document['package'])}</code></h1>",
        '<table class="summary">',
        row("entry modules", ", ".join(document["entries"])),
        row("input", document["input"]),
        row("output", document["output"] or "dry run: nothing written"),
        row("configuration", document["config"] or "none"),
        row("modules reached", document["modules_reached"]),
        row("counting passes", document["passes"]),
        row("statements removed", document["statements_removed"]),
        row("package", size_change(sum(f["bytes_before"] for f in document["files"]), sum(f["bytes_after"] for f in document["files"]))),
        row("files shaken", size_change(before, after)),
        row("their code (without comments, layout and docstrings)",
            size_change(document["code_bytes_before"], document["code_bytes_after"])),
        row("not reached, left as they are", f"{len(not_reached)} ({human_size(sum(f['bytes_before'] for f in not_reached))})"),
        *optional_rows(document, dropped, kept_whole),
        "</table>",
        '<p class="legend">bars:<span style="background:#c9ced6"></span>before<span style="background:#2f7d4f"></span>after</p>',
        *distributions_chart(document["distributions"]),
        "<h2>By folder</h2>",
        "<p>Every file of the package, reached or not, subfolders included.</p>",
        chart(sizes_by_folder(document["files"])),
        "<h2>By file</h2>",
        f"<p>The files reached, and the files dropped (the files not reached, {len(not_reached)}, are left as they are).</p>",
        chart([(file["path"], file["bytes_before"], file["bytes_after"]) for file in files]),
        f"<h2>Removals ({len(removals)})</h2>",
        removals_table(removals),
        *not_imported_by_trace_list(document["not_imported_by_trace"]),
        *unresolved_imports_list(document["unresolved_imports"]),
        f"<script>{SCRIPT}</script>",
        "</body></html>",
    ]
    return "\n".join(parts) + "\n"


def distributions_chart(distributions):
    """The bytes of each distribution installed in the input, before and after, and
    their total; nothing when there are none."""
    if not distributions:
        return []
    before = sum(item["bytes_before"] for item in distributions)
    after = sum(item["bytes_after"] for item in distributions)
    entries = [(f"{item['name']} {item['version']} ({item['state'].replace('_', ' ')})", item["bytes_before"], item["bytes_after"])
               for item in distributions]
    return [
        f"<h2>By distribution ({len(distributions)})</h2>",
        f"<p>Every file of each distribution installed in the input, its metadata included: {html.escape(size_change(before, after))} in all.</p>",
        chart(entries),
    ]


def optional_rows(document, dropped, kept_whole):
    """Rows of the summary for what the collection of modules by computed names and
    --drop-unreached did, when they did anything."""
    rows = []
    if kept_whole:
        size = human_size(sum(file["bytes_before"] for file in kept_whole))
        rows.append(row("kept whole, may be loaded by a computed name", f"{len(kept_whole)} ({size})"))
    if document["string_modules_added"]:
        rows.append(row("modules named in strings", document["string_modules_added"]))
    if document["traced_modules"]:
        rows.append(row("modules imported by the --trace command", len(document["traced_modules"])))
    if dropped:
        rows.append(row("not reached, dropped", f"{len(dropped)} files ({human_size(document['bytes_dropped'])})"))
    elif document["bytes_not_reached"]:
        rows.append(row("--drop-unreached would save", human_size(document["bytes_not_reached"])))
    if document["unresolved_imports"]:
        rows.append(row("imports by a computed name not followed", len(document["unresolved_imports"])))
    return rows


def not_imported_by_trace_list(modules):
    if not modules:
        return []
    items = "".join(f"<li><code>{html.escape(item['module'])}</code> ({human_size(item['bytes'])})</li>" for item in modules)
    return [
        f"<h2>dropped: not imported by the trace ({len(modules)})</h2>",
        "<p>Only computed imports or strings reach these modules, and the --trace command did not import them: "
        "a run that loads one needs it as an entry or in the trace.</p>",
        f'<ul class="not-traced">{items}</ul>',
    ]


def unresolved_imports_list(unresolved):
    if not unresolved:
        return []
    items = "".join(
        f"<li><code>{html.escape(item['path'])}:{item['line']}: {html.escape(item['expression'])}</code></li>"
        for item in unresolved
    )
    return [
        f"<h2>Imports by a computed name not followed ({len(unresolved)})</h2>",
        "<p>Their names have no literal package part: give the modules they load as entries, or use --trace.</p>",
        f'<ul class="unresolved">{items}</ul>',
    ]


def size_change(before, after):
    return f"{human_size(before)} → {human_size(after)}{percent_change(before, after)}"


def row(label, value):
    return f"<tr><td>{html.escape(label)}</td><td>{html.escape(str(value))}</td></tr>"


def sizes_by_folder(files):
    """(folder, bytes before, bytes after) for every folder holding a file, its
    subfolders' files included."""
    totals = defaultdict(lambda: [0, 0])
    for file in files:
        for folder in PurePosixPath(file["path"]).parents:
            if str(folder) != ".":
                totals[str(folder)][0] += file["bytes_before"]
                totals[str(folder)][1] += file["bytes_after"]
    return [(folder + "/", before, after) for folder, (before, after) in sorted(totals.items())]


def chart(entries):
    if not entries:
        return "<p>None.</p>"
    scale = max(before for _, before, _ in entries) or 1
    lines = ['<div class="chart">']
    for name, before, after in entries:
        title = html.escape(f"{name}: {before:,} → {after:,} bytes{percent_change(before, after)}", quote=True)
        lines.append(
            f'<div class="name" title="{title}">{html.escape(name)}</div><div class="bars" title="{title}">'
            f'<div class="bar before" style="width:{before * 100 / scale:.2f}%"></div>'
            f'<div class="bar after" style="width:{after * 100 / scale:.2f}%"></div></div>'
        )
    lines.append("</div>")
    return "\n".join(lines)


def removals_table(removals):
    if not removals:
        return "<p>Nothing was removed.</p>"
    headers = [("file", "path", False), ("state", "", False), ("bytes removed", "", True),
               ("before", "", True), ("after", "", True), ("statements removed", "", True)]
    lines = ['<table class="removals"><thead><tr>']
    for label, css_class, numeric in headers:
        lines.append(f'<th class="{css_class}" data-numeric="{int(numeric)}">{label}</th>')
    lines.append("</tr></thead><tbody>")
    for file in removals:
        removed = file["bytes_before"] - file["bytes_after"]
        cells = [
            (file["path"], file["path"], "path"),
            (file["state"], file["state"], ""),
            (f"{removed:,}", removed, ""),
            (f"{file['bytes_before']:,}", file["bytes_before"], ""),
            (f"{file['bytes_after']:,}", file["bytes_after"], ""),
            (str(file["statements_removed"]), file["statements_removed"], ""),
        ]
        lines.append(
            "<tr>"
            + "".join(
                f'<td class="{css_class}" data-value="{html.escape(str(value), quote=True)}">{html.escape(text)}</td>'
                for text, value, css_class in cells
            )
            + "</tr>"
        )
    lines.append("</tbody></table>")
    return "\n".join(lines)


def write_html_report(document, path):
    with open(path, "w", encoding="utf-8") as file:
        file.write(render_html(document))
