"""Real applications shaken whole: every package the program reaches, in one run over
a `pip install --target` folder, with its metadata kept true.

    python scripts/application_acceptance.py [APPLICATION ...] [--work DIR]

Each application's distributions (pinned in requirements/applications.txt) are installed
with pip, without their own dependencies and with their bytecode compiled as pip does by
default, into WORK/APPLICATION/site, beside its program app.py (no package of its own:
a script). The program runs from an empty folder with `python -S`, only the folder on
PYTHONPATH, no bytecode written and a fixed hash seed. Then three runs, one `vorn shake`
command each: `vorn shake site app --all-packages --drop-unreached` into out-all, the
same with `--trace "python -c 'import app'"` into out-all-trace, and the default for an
entry outside any package (every package reached) into out-default.
On each output: the program prints and exits the same; every RECORD verifies (each
listed file exists with its hash and size, RECORD itself unhashed, every file of a
distribution's folders listed); `importlib.metadata.version` reads each remaining
distribution, and every entry point left loads, in a child with only the output on its
path; each distribution the report says was dropped is gone (files and metadata).

Prints any failure and, per application, a table of the bytes of each distribution
before and after (from the JSON report) beside the bytes of the modules the program
imports at run time; then, per application and run, the code bytes (code_bytes.py) of
every .py file before, of those vorn keeps and of those the program imports at run time
(sys.modules after one run, files inside the site folder), with the goal for the run.
Exits 1 on any failure. Run through scripts/applications, which
sets up .venv first.
"""

import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
from dataclasses import dataclass
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "tests" / "python"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from code_bytes import code_bytes, tree_code_bytes  # noqa: E402
from installed_environment import loaded_entry_points, metadata_versions, record_problems  # noqa: E402
from package_acceptance import normalise, read_pins  # noqa: E402

REQUIREMENTS = REPOSITORY / "requirements" / "applications.txt"
DEFAULT_WORK = REPOSITORY / "build" / "applications"


@dataclass(frozen=True)
class Application:
    name: str
    distributions: tuple
    source: str
    options: tuple = ()  # given to both runs; "{python}" is the interpreter
    what: str = ""


APPLICATIONS = (
    Application(
        "terminal", ("click", "rich", "pygments", "markdown-it-py", "mdurl", "idna"),
        what="a click command printing a rich table, highlighted Python and Markdown",
        source='''
            from importlib.metadata import version

            import click
            from click.testing import CliRunner
            from rich.console import Console
            from rich.markdown import Markdown
            from rich.syntax import Syntax
            from rich.table import Table

            CODE = 'def greet(name: str) -> str:\\n    """Say hello."""\\n    return f"hello {name}"\\n'


            @click.command()
            @click.option("--count", default=2, help="rows in the table")
            @click.argument("title")
            def report(count, title):
                console = Console(width=60, color_system=None, force_terminal=False)
                table = Table(title=title)
                table.add_column("n", justify="right")
                table.add_column("square")
                for n in range(1, count + 1):
                    table.add_row(str(n), str(n * n))
                console.print(table)
                console.print(Syntax(CODE, "python", theme="monokai", line_numbers=True))
                console.print(Markdown("# Notes\\n\\n- *one* item\\n- `code` item\\n\\n> quoted"))
                click.echo(f"click {version('click')}, rich {version('rich')}, pygments {version('pygments')}")


            result = CliRunner().invoke(report, ["--count", "3", "Squares"])
            print(result.output, end="")
            print("exit", result.exit_code)
            print(CliRunner().invoke(report, ["--help"]).output)
        ''',
    ),
    Application(
        "web", ("flask", "werkzeug", "jinja2", "markupsafe", "itsdangerous", "blinker", "click", "idna"),
        what="a flask application with an inherited template, a JSON route and a 404, through its test client",
        source='''
            from importlib.metadata import version

            from flask import Flask, jsonify, render_template_string, request

            app = Flask(__name__)
            BASE = "<html><body>{% block body %}{% endblock %}</body></html>"
            PAGE = (
                "{% extends base %}{% block body %}<h1>{{ title|upper }}</h1><ul>"
                "{% for item in items %}<li>{{ loop.index }}: {{ item }}</li>{% endfor %}</ul>{% endblock %}"
            )


            @app.route("/")
            def index():
                base = app.jinja_env.from_string(BASE)
                return render_template_string(PAGE, base=base, title="shaken <app>", items=["one", "two & three"])


            @app.route("/api/<int:n>")
            def api(n):
                return jsonify(n=n, square=n * n, agent=request.headers.get("User-Agent"))


            client = app.test_client()
            print(client.get("/").data.decode())
            print(client.get("/api/7", headers={"User-Agent": "test"}).get_json())
            print(client.get("/missing").status_code)
            print(version("flask"), version("werkzeug"), version("jinja2"))
        ''',
    ),
)

HTTP = Application(
    "http", ("requests", "urllib3", "certifi", "charset-normalizer", "idna"),
    what="requests against a local HTTP server: JSON, headers, a redirect, a 404, a session, encodings",
    source='''
        import json
        import threading
        from http.server import BaseHTTPRequestHandler, HTTPServer
        from importlib.metadata import version

        import requests


        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/old":
                    self.send_response(302)
                    self.send_header("Location", "/json")
                    self.end_headers()
                    return
                if self.path == "/json":
                    body = json.dumps({"path": self.path, "agent": self.headers["User-Agent"].split("/")[0]}).encode()
                    kind = "application/json"
                elif self.path == "/text":
                    body, kind = "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00e0 la fran\u00e7aise".encode("latin-1"), "text/plain"
                else:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass


        server = HTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        base = f"http://127.0.0.1:{server.server_port}"
        with requests.Session() as session:
            response = session.get(base + "/old", timeout=10)
            print(response.status_code, response.url.replace(base, ""), response.json(), [r.status_code for r in response.history])
            text = session.get(base + "/text", timeout=10)
            print(text.encoding, text.apparent_encoding, text.text)
            missing = session.get(base + "/missing", timeout=10)
            print(missing.status_code, missing.ok)
            try:
                missing.raise_for_status()
            except requests.HTTPError as error:
                print("HTTPError", error.response.status_code)
        print(requests.utils.quote("a b&c"), requests.compat.urlparse(base).scheme)
        print(version("requests"), version("urllib3"), version("certifi"))
        server.shutdown()
    ''',
)
VALIDATION = Application(
    "validation", ("pydantic", "pydantic-core", "typing-extensions", "annotated-types", "typing-inspection"),
    what="pydantic models with validators, nested types, JSON, errors and a type adapter",
    source='''
        from datetime import date
        from importlib.metadata import version
        from typing import Annotated, Literal

        from pydantic import BaseModel, Field, TypeAdapter, ValidationError, field_validator


        class Address(BaseModel):
            street: str
            country: Literal["fr", "de", "nl"] = "fr"


        class User(BaseModel):
            id: int
            name: Annotated[str, Field(min_length=2, max_length=20)]
            born: date
            tags: list[str] = []
            address: Address | None = None

            @field_validator("name")
            @classmethod
            def capitalised(cls, value):
                return value.title()


        user = User(id="7", name="ada lovelace", born="1815-12-10", tags=["math"], address={"street": "x"})
        print(user.model_dump_json())
        print(User.model_validate_json(user.model_dump_json()) == user)
        try:
            User(id="x", name="a", born="not a date", address={"street": 1, "country": "us"})
        except ValidationError as error:
            for item in error.errors():
                print(item["loc"], item["type"])
        print(TypeAdapter(list[int]).validate_python(["1", 2, 3.0]))
        print(sorted(User.model_json_schema()["properties"]))
        print(version("pydantic"), version("pydantic-core"))
    ''',
)
APPLICATIONS = (*APPLICATIONS, HTTP, VALIDATION)

TRACE = ("--trace", "{python} -c 'import app'")
RUNS = (("out-all", ("--all-packages",)), ("out-all-trace", ("--all-packages", *TRACE)), ("out-default", ()))
# What vorn keeps of the code against what the program imports when run once, per run;
# the static run of an application whose plugins are found through tables of module
# names (Pygments' lexers, formatters and styles) is reported only.
CODE_GOALS = {"out-all": 1.0, "out-all-trace": 0.85}
TABLE_DRIVEN = {"terminal"}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("applications", nargs="*", help="names (default: all)")
    parser.add_argument("--work", type=Path, default=DEFAULT_WORK)
    parser.add_argument("--strip", metavar="PARTS", help="shake each run with --strip PARTS too (into OUT-strip)")
    arguments = parser.parse_args(argv)
    runs = RUNS
    if arguments.strip:
        runs = tuple((f"{name}-strip", (*options, "--strip", arguments.strip)) for name, options in RUNS)
    chosen = [app for app in APPLICATIONS if not arguments.applications or app.name in arguments.applications]
    pins = read_pins(REQUIREMENTS)
    failures = []
    tables = []
    code_rows = []
    for application in chosen:
        folder = arguments.work / application.name
        site = folder / "site"
        install([f"{name}=={pins[normalise(name)]}" for name in application.distributions], site, folder / "installed.txt")
        (site / "app.py").write_text(textwrap.dedent(application.source).lstrip())
        before = run_program(site)
        if before[0] != 0:
            failures.append(f"{application.name}: the program fails on the input:\n{before[2]}")
            continue
        imported_files = imported_modules(site)
        imported = imported_bytes(site, imported_files)
        code_before = tree_code_bytes(site)
        code_imported = sum(code_bytes(path) for path in imported_files if is_inside(path, site) and path.endswith(".py"))
        for output_name, run_options in runs:
            output = folder / output_name
            report_path = folder / f"{output_name}.json"
            failures.extend(f"{application.name} ({output_name}): {problem}" for problem in shake_and_check(application, site, output, report_path, run_options, before))
            if report_path.exists():
                tables.append(size_table(application, output_name, json.loads(report_path.read_text()), imported,
                                         run_options))
                code_rows.append((application.name, output_name, code_before, tree_code_bytes(output), code_imported))
    for table in tables:
        print(table)
    print()
    print(code_table(code_rows))
    for failure in failures:
        print(f"FAILED {failure}")
    print(f"{len(chosen) * len(runs) - len({failure.split(':')[0] for failure in failures})} passed, "
          f"{len({failure.split(':')[0] for failure in failures})} failed")
    return 1 if failures else 0


def install(requirements, site, stamp):
    wanted = "\n".join(requirements) + "\n"
    if stamp.exists() and stamp.read_text() == wanted and site.is_dir():
        return
    shutil.rmtree(site, ignore_errors=True)
    site.mkdir(parents=True)
    subprocess.run(
        [sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "--no-deps", "--target", str(site), *requirements],
        check=True,
    )
    stamp.write_text(wanted)


def program_environment(root):
    environment = dict(os.environ, PYTHONPATH=str(root), PYTHONDONTWRITEBYTECODE="1", PYTHONHASHSEED="0")
    environment.pop("PYTHONHOME", None)
    return environment


def run_program(root, code="import app"):
    with tempfile.TemporaryDirectory() as neutral:
        result = subprocess.run(
            [sys.executable, "-S", "-c", code], capture_output=True, text=True, env=program_environment(root), cwd=neutral, timeout=300
        )
    return result.returncode, result.stdout, result.stderr


def imported_modules(site):
    """The files of the modules in sys.modules after one run of the program."""
    code = (
        "import atexit, json, sys\n"
        "atexit.register(lambda: sys.__stderr__.write('\\nIMPORTED ' + json.dumps(sorted({m.__file__ for m in list(sys.modules.values()) if getattr(m, '__file__', None)})) + '\\n'))\n"
        "import app\n"
    )
    stderr = run_program(site, code)[2]
    return json.loads(stderr.rsplit("IMPORTED ", 1)[1])


def is_inside(path, folder):
    return os.path.normpath(path).startswith(os.path.normpath(folder) + os.sep)


def imported_bytes(site, files):
    """{distribution name: bytes of its modules among `files`, imported at run time}."""
    owners = {}
    for info in site.glob("*.dist-info"):
        name = metadata_name(info)
        with open(info / "RECORD", newline="") as file:
            for row in csv.reader(file):
                if row:
                    owners[os.path.normpath(site / row[0])] = name
    sizes = {}
    for path in files:
        owner = owners.get(os.path.normpath(path))
        if owner is not None:
            sizes[owner] = sizes.get(owner, 0) + os.path.getsize(path)
    return sizes


def metadata_name(info):
    for line in (info / "METADATA").read_text(encoding="utf-8").splitlines():
        if line.lower().startswith("name:"):
            return line.partition(":")[2].strip()
    return info.name


def shake_and_check(application, site, output, report_path, run_options, before):
    shutil.rmtree(output, ignore_errors=True)
    options = [option.replace("{python}", sys.executable) for option in (*run_options, *application.options)]
    command = [sys.executable, "-m", "vorn", "shake", str(site), "app", "-o", str(output), "--drop-unreached",
               "--report", str(report_path), "-q", *options]
    with tempfile.TemporaryDirectory() as neutral:
        result = subprocess.run(command, capture_output=True, text=True, cwd=neutral, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    if result.returncode != 0:
        return [f"vorn shake failed ({result.returncode}):\n{result.stderr}"]
    problems = []
    after = run_program(output)
    if after[:2] != before[:2]:
        problems.append(f"the program differs: exit {before[0]} -> {after[0]}\n{after[2][-2000:]}")
    problems.extend(record_problems(output))
    document = json.loads(report_path.read_text())
    kept = [item["name"] for item in document["distributions"] if item["state"] != "dropped"]
    dropped = [item for item in document["distributions"] if item["state"] == "dropped"]
    versions = metadata_versions(output, [*kept, *(item["name"] for item in dropped)])
    for item in document["distributions"]:
        expected = None if item["state"] == "dropped" else item["version"]
        if versions[item["name"]] != expected:
            problems.append(f"importlib.metadata.version({item['name']!r}) gives {versions[item['name']]!r}, not {expected!r}")
        if item["state"] == "dropped" and (output / item["dist_info"]).exists():
            problems.append(f"{item['dist_info']} of a dropped distribution is still there")
    problems.extend(f"entry point {failure}" for failure in loaded_entry_points(output)[1])
    return problems


def size_table(application, output_name, document, imported, run_options=None):
    run_options = dict(RUNS)[output_name] if run_options is None else run_options
    lines = [
        f"\n{application.name} ({application.what}), {output_name}: vorn shake site app "
        f"{' '.join((*run_options, '--drop-unreached', *application.options)).replace('{python}', 'python')}",
        "",
        "| distribution | version | bytes before | after | modules imported at run time | state |",
        "|---|---|---|---|---|---|",
    ]
    total = [0, 0, 0]
    for item in document["distributions"]:
        used = imported.get(item["name"], 0)
        lines.append(f"| {item['name']} | {item['version']} | {item['bytes_before']:,} | {item['bytes_after']:,} | {used:,} | {item['state'].replace('_', ' ')} |")
        total = [total[0] + item["bytes_before"], total[1] + item["bytes_after"], total[2] + used]
    lines.append(f"| total | | {total[0]:,} | {total[1]:,} | {total[2]:,} | |")
    return "\n".join(lines)


def code_table(rows):
    """Code bytes (see code_bytes.py) of every .py file before, of those vorn keeps, and of
    those the program imports at run time, per application and run."""
    lines = [
        "| application | run | code bytes before | kept by vorn | imported at run time | kept / imported | goal |",
        "|---|---|---|---|---|---|---|",
    ]
    for name, output_name, before, kept, imported in rows:
        ratio = kept / imported if imported else float("inf")
        goal = CODE_GOALS.get(output_name)
        if goal is None:
            verdict = ""
        elif output_name == "out-all" and name in TABLE_DRIVEN:
            verdict = f"at most {goal:.0%}: reported only"
        else:
            verdict = f"at most {goal:.0%}: {'met' if ratio <= goal else '**not met**'}"
        lines.append(f"| {name} | {output_name} | {before:,} | {kept:,} | {imported:,} | {ratio:.0%} | {verdict} |")
    return "\n".join(lines)


if __name__ == "__main__":
    sys.exit(main())
