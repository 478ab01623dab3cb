"""The HTML report, rendered by a real browser: headless Chromium, from Debian's
packages (scripts/setup installs it). Skipped where no Chromium is installed."""

import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from test_command_line import APP, make_tree

CHROMIUM = next((path for path in map(shutil.which, ("chromium", "chromium-browser")) if path), None)

needs_chromium = pytest.mark.skipif(CHROMIUM is None, reason="no Chromium installed (scripts/setup installs Debian's chromium)")


def chromium(*arguments, cwd):
    # --no-sandbox: the tests may run as root, where Chromium's sandbox refuses to start.
    command = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
               f"--user-data-dir={cwd / 'chromium-profile'}", *arguments]
    return subprocess.run(command, capture_output=True, text=True, cwd=cwd, timeout=120)


@pytest.fixture
def html_report(tmp_path):
    app = make_tree(tmp_path / "input", {**APP, "app/core.py": APP["app/core.py"] + "import app.extra\n"})
    result = subprocess.run(
        [sys.executable, "-m", "vorn", "shake", app, "app.main", "-o", tmp_path / "out", "-q",
         "--report-html", tmp_path / "report.html", "--report", tmp_path / "report.json"],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stderr
    return tmp_path / "report.html", json.loads((tmp_path / "report.json").read_text())


def test_page_is_self_contained(html_report):
    page, _ = html_report
    text = page.read_text()
    # Nothing is fetched: no external scripts, styles, images or fonts.
    assert not re.search(r"""(src|href)\s*=|@import|url\(|https?://""", text)


@needs_chromium
def test_page_renders_in_a_browser_with_bars_and_removals(html_report, tmp_path):
    page, document = html_report
    result = chromium("--dump-dom", page.as_uri(), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    dom = result.stdout
    # The script ran after layout and found every bar of a size above 0 drawn with a
    # width: before and after for each file reached, and for each folder (all of its
    # files, reached or not, subfolders included).
    shown = [file for file in document["files"] if file["state"] != "not_reached"]
    sizes = [size for file in shown for size in (file["bytes_before"], file["bytes_after"])]
    for folder in ("app", "app/sub"):
        inside = [file for file in document["files"] if Path(file["path"]).is_relative_to(folder)]
        assert inside
        sizes += [sum(file["bytes_before"] for file in inside), sum(file["bytes_after"] for file in inside)]
    drawn = int(re.search(r'data-bars-drawn="(\d+)"', dom).group(1))
    assert drawn == len([size for size in sizes if size > 0])
    assert '<div class="name" title="app/sub/:' in dom
    for file in shown:
        assert f'<div class="name" title="{file["path"]}:' in dom
    removal_rows = re.findall(r'<tr><td class="path" data-value="([^"]+)"', dom)
    assert removal_rows == ["app/core.py", "app/extra.py"]


@needs_chromium
def test_page_screenshot_is_drawn(html_report, tmp_path):
    page, _ = html_report
    screenshot = tmp_path / "report.png"
    result = chromium(f"--screenshot={screenshot}", "--window-size=1000,800", page.as_uri(), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    data = screenshot.read_bytes()
    assert data.startswith(b"\x89PNG\r\n\x1a\n") and len(data) > 10_000


def test_page_shows_modules_kept_whole_dropped_files_and_unresolved_imports(tmp_path):
    files = {
        **APP,
        "app/core.py": APP["app/core.py"] + "import importlib\nplugin = importlib.import_module(f'app.plugins.{used()}')\n"
        "other = importlib.import_module(NAME)\n",
        "app/plugins/__init__.py": "",
        "app/plugins/one.py": "def one():\n    pass\n",
    }
    app = make_tree(tmp_path / "input", files)
    result = subprocess.run(
        [sys.executable, "-m", "vorn", "shake", app, "app.main", "-o", tmp_path / "out", "-q", "--drop-unreached",
         "--report-html", tmp_path / "report.html"],
        capture_output=True, text=True,
    )
    assert result.returncode == 0, result.stderr
    page = (tmp_path / "report.html").read_text()
    kept = len(files["app/plugins/one.py"])
    assert f"<tr><td>kept whole, may be loaded by a computed name</td><td>1 ({kept} B)</td></tr>" in page
    dropped = ["app/extra.py", "app/sub/__init__.py", "app/sub/lonely.py"]
    size = sum(len(files[path]) for path in dropped)
    assert f"<tr><td>not reached, dropped</td><td>3 files ({size} B)</td></tr>" in page
    # Dropped files are removals (the empty "__init__.py" removed no byte): the whole file went.
    removal_rows = re.findall(r'<tr><td class="path" data-value="([^"]+)"[^>]*>[^<]*</td><td class="" data-value="(\w+)"', page)
    assert sorted(path for path, state in removal_rows if state == "dropped") == ["app/extra.py", "app/sub/lonely.py"]
    assert "<li><code>app/core.py:" in page and ": importlib.import_module(NAME)</code></li>" in page
