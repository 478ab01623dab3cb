"""Checks of a `site-packages`-like folder, independent of vorn's own code: every RECORD
verifies (each row's file exists with its sha256 and size, RECORD itself unhashed), and
every file below a distribution's folders is listed; the metadata of each distribution
reads back through `importlib.metadata` in a child interpreter with only that folder on
its path. Also makes small environments with RECORDs computed here."""

import base64
import csv
import hashlib
import importlib.util
import json
import os
import py_compile
import subprocess
import sys
from pathlib import Path


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")


def make_environment(root, distributions, compiled=True):
    """Write each distribution {(name, version): {path: text}} into `root`, with a
    dist-info folder whose RECORD lists every file (bin/ scripts as pip --target writes
    them, "../../bin/NAME"), and, `compiled`, the bytecode of its modules, as pip
    compiles them by default. A path "entry_points.txt" goes into the dist-info folder."""
    root = Path(root)
    for (name, version), files in distributions.items():
        info = f"{name.replace('-', '_')}-{version}.dist-info"
        files = {(f"{info}/{path}" if path == "entry_points.txt" else path): text for path, text in files.items()}
        files = {**files, f"{info}/METADATA": f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\n\n", f"{info}/INSTALLER": "pip\n"}
        rows = []
        for relative, text in files.items():
            path = root / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
            data = text.encode()
            rows.append([f"../../{relative}" if relative.startswith("bin/") else relative, record_hash(data), str(len(data))])
            if compiled and relative.endswith(".py"):
                cache = Path(importlib.util.cache_from_source(str(path)))
                py_compile.compile(str(path), cfile=str(cache), doraise=True)
                rows.append([cache.relative_to(root).as_posix(), record_hash(cache.read_bytes()), str(cache.stat().st_size)])
        rows.append([f"{info}/RECORD", "", ""])
        with open(root / info / "RECORD", "w", newline="") as file:
            csv.writer(file, lineterminator="\n").writerows(rows)


def record_problems(root):
    """What is wrong with the RECORDs in `root`: rows whose file is missing or differs,
    RECORD rows with a hash, files of a distribution's own folders that it does not list."""
    root = Path(root).resolve()
    problems = []
    listed_anywhere = set()
    owned_tops = {}
    for info in sorted(root.glob("*.dist-info")):
        record = info / "RECORD"
        if not record.is_file():
            continue
        with open(record, newline="", encoding="utf-8") as file:
            rows = [row for row in csv.reader(file) if row]
        for path, hash_text, size in rows:
            target = os.path.normpath(root / path)
            if not target.startswith(str(root) + os.sep):
                continue  # a script of a virtual environment, outside the folder
            listed_anywhere.add(target)
            if path == f"{info.name}/RECORD":
                if hash_text or size:
                    problems.append(f"{path}: RECORD row carries a hash")
                continue
            if not os.path.isfile(target):
                problems.append(f"{path}: listed but missing")
                continue
            data = Path(target).read_bytes()
            if hash_text != record_hash(data) or size != str(len(data)):
                problems.append(f"{path}: hash or size differs")
            parts = Path(path).parts
            if len(parts) > 1 and not parts[0].endswith(".dist-info") and parts[0] != "..":
                owned_tops.setdefault(parts[0], set()).add(info.name)
        for path in info.rglob("*"):
            if path.is_file() and str(path) not in listed_anywhere:
                problems.append(f"{path.relative_to(root)}: in {info.name} but not listed")
    for top, owners in owned_tops.items():
        for path in (root / top).rglob("*"):
            if path.is_file() and str(path) not in listed_anywhere:
                problems.append(f"{path.relative_to(root)}: below {top}/ ({', '.join(sorted(owners))}) but not listed")
    return problems


def loaded_entry_points(root):
    """The entry points (group:name) of every distribution in `root` that load, and the
    errors of those that do not, in a child with only `root` on its path."""
    script = (
        "import json\nfrom importlib import metadata\nloaded, failed = [], []\n"
        "for distribution in metadata.distributions():\n"
        "    for entry in distribution.entry_points:\n"
        "        try:\n            entry.load()\n            loaded.append(entry.group + ':' + entry.name)\n"
        "        except Exception as error:\n            failed.append(f'{entry.group}:{entry.name}: {error!r}')\n"
        "print(json.dumps([sorted(loaded), sorted(failed)]))\n"
    )
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONHOME", None)
    result = subprocess.run([sys.executable, "-S", "-c", script], capture_output=True, text=True, env=environment, cwd=Path(root).parent, check=True)
    return json.loads(result.stdout)


def metadata_versions(root, names):
    """{name: version} as importlib.metadata reads them in a child with only `root` on
    its path (-S: no site-packages); a name it cannot find maps to None."""
    script = (
        "import json, sys\nfrom importlib import metadata\nout = {}\n"
        "for name in sys.argv[1:]:\n    try:\n        out[name] = metadata.version(name)\n"
        "    except metadata.PackageNotFoundError:\n        out[name] = None\nprint(json.dumps(out))\n"
    )
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1")
    environment.pop("PYTHONHOME", None)
    result = subprocess.run(
        [sys.executable, "-S", "-c", script, *names], capture_output=True, text=True, env=environment, cwd=Path(root).parent, check=True
    )
    return json.loads(result.stdout)
