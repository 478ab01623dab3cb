"""Real packages, each with a short program that uses it as a user would: the program
prints the same and exits the same after the package is shaken, plainly and with
--drop-unreached, and every shaken module compiles on each older Python that compiled
it before and that the package supports.

    python scripts/program_acceptance.py [PACKAGE ...] [--work DIR] [--timeout SECONDS]

Each package and what it needs at run time (pinned in requirements/programs.txt) are
installed with pip, without their own dependencies, into WORK/PACKAGE/input, beside
the program, app.py. The program runs from an empty folder with `python -S`, only the
tree on PYTHONPATH, no bytecode written and a fixed hash seed; then
`python -m vorn shake INPUT app --package PACKAGE` writes WORK/PACKAGE/output (with
--drop-unreached, output-drop; with --drop-unreached and the program traced,
`--trace "python -m app"` run from an empty folder as the program is, output-drop-trace),
and the program runs again on each. The dependencies
are in the tree but not shaken. Run through scripts/programs, which sets up .venv first.

The older interpreters are those of pyenv (~/.pyenv/versions/3.8* to 3.12*) that the
package's Requires-Python admits. Each one compiles, in one child process, the
package's modules as installed and the shaken ones that differ from them; a module that
compiled before and not after is a failure.

Prints, per package, any difference (both outputs' first differing lines, the shaken
run's error output), compile failures, and the sizes; then a table, with the share of the
package's code bytes (code_bytes.py) each --drop-unreached shake removed. Exits 1 when a
program's exit code or output differs, a shake fails, or a shaken module no longer
compiles.
"""

import argparse
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import textwrap
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from code_bytes import code_bytes  # noqa: E402
from package_acceptance import normalise, pip_install, read_pins  # noqa: E402

REPOSITORY = Path(__file__).resolve().parents[1]
REQUIREMENTS = REPOSITORY / "requirements" / "programs.txt"
DEFAULT_WORK = REPOSITORY / "build" / "programs"
PYENV_VERSIONS = Path.home() / ".pyenv" / "versions"
OLD_PYTHONS = ((3, 8), (3, 9), (3, 10), (3, 11), (3, 12))
SHOWN_LINES = 12
# The program, run once for --trace (the trace's sitecustomize needs the site module: no -S).
TRACE = ("--trace", f"{sys.executable} -m app")
SHAKES = ((), ("--drop-unreached",), ("--drop-unreached", *TRACE))
# Share of the package's code bytes that the traced --drop-unreached shake must remove.
CODE_REMOVED_GOAL = 0.10


@dataclass(frozen=True)
class Program:
    """`distributions` are installed into one tree (the first is the package's own);
    only `package` is shaken."""

    name: str
    package: str
    distributions: tuple
    source: str
    shape: str = ""


PROGRAMS = (
    Program(
        "sqlalchemy", "sqlalchemy", ("sqlalchemy", "typing-extensions"),
        shape="ORM with event registries; Cython modules beside their .py twins",
        source='''
            from sqlalchemy import ForeignKey, String, create_engine, event, func, select
            from sqlalchemy.orm import DeclarativeBase, Mapped, Session, mapped_column, relationship


            class Base(DeclarativeBase):
                pass


            class User(Base):
                __tablename__ = "users"
                id: Mapped[int] = mapped_column(primary_key=True)
                name: Mapped[str] = mapped_column(String(30))
                addresses: Mapped[list["Address"]] = relationship(back_populates="user", cascade="all, delete-orphan")

                def __repr__(self):
                    return f"User({self.name!r})"


            class Address(Base):
                __tablename__ = "addresses"
                id: Mapped[int] = mapped_column(primary_key=True)
                email: Mapped[str]
                user_id: Mapped[int] = mapped_column(ForeignKey("users.id"))
                user: Mapped[User] = relationship(back_populates="addresses")


            engine = create_engine("sqlite://")
            statements = []


            @event.listens_for(engine, "before_cursor_execute")
            def remember(connection, cursor, statement, parameters, context, executemany):
                statements.append(statement.split()[0])


            @event.listens_for(User, "before_insert")
            def stamp(mapper, connection, target):
                target.name = target.name.lower()


            Base.metadata.create_all(engine)
            with Session(engine) as session:
                session.add_all([
                    User(name="Ada", addresses=[Address(email="ada@example.org"), Address(email="ada@work.test")]),
                    User(name="Bob"),
                ])
                session.commit()
                for user in session.scalars(select(User).order_by(User.name)):
                    print(user, sorted(address.email for address in user.addresses))
                print(session.execute(select(func.count(Address.id))).scalar_one())
                query = select(User.name, func.count(Address.id)).join(User.addresses).group_by(User.name)
                print(query)
                print(session.execute(query).all())
                bob = session.scalars(select(User).where(User.name == "bob")).one()
                session.delete(bob)
                session.commit()
                print(session.scalars(select(User.name)).all())
            print(sorted(set(statements)))
        ''',
    ),
    Program(
        "beautifulsoup4", "bs4", ("beautifulsoup4", "soupsieve", "typing-extensions"),
        shape="HTML parser with pluggable tree builders; CSS selectors from soupsieve",
        source='''
            import bs4
            from bs4 import BeautifulSoup, UnicodeDammit

            HTML = """<html><head><title>Menu</title></head><body>
            <div id="main" class="box"><p class="intro">Hello <b>world</b></p>
            <ul><li><a href="/a">A</a></li><li><a href="/b" class="x">B</a></li></ul>
            <p>second &amp; last</p><!-- note --></div></body></html>"""

            soup = BeautifulSoup(HTML, "html.parser")
            print(soup.title.string)
            print([a["href"] for a in soup.find_all("a")])
            print([p.get_text() for p in soup.select("div#main > p")])
            print(soup.select_one("li:nth-of-type(2) a.x").text)
            print(soup.find("p", class_="intro").b)
            soup.b.string = "there"
            emphasis = soup.new_tag("em")
            emphasis.string = "!"
            soup.b.insert_after(emphasis)
            print(soup.find("p").decode())
            print(soup.find(string=lambda text: isinstance(text, bs4.Comment)))
            print(soup.div.prettify())
            print(BeautifulSoup("<p>a<br>b", "html").p.contents)
            print(UnicodeDammit(b"caf\\xc3\\xa9").unicode_markup, UnicodeDammit(b"caf\\xe9").original_encoding)
        ''',
    ),
    Program(
        "pylint", "pylint",
        ("pylint", "astroid", "dill", "isort", "mccabe", "platformdirs", "tomlkit", "mypy-extensions"),
        shape="linter that loads its checkers by listing a folder, and plugins by dotted name",
        source='''
            import io
            from pathlib import Path

            from pylint.lint import Run
            from pylint.reporters.text import TextReporter

            Path("pylintrc").write_text("[MAIN]\\n")
            Path("sample.py").write_text(
                "import os\\n"
                "import sys as system\\n"
                "\\n"
                "def f(a, b, c, d, e, g, h):\\n"
                "    unused = 1\\n"
                "    if a:\\n"
                "        return b\\n"
                "    else:\\n"
                "        if c:\\n"
                "            return d\\n"
                "    print(undefined_name)\\n"
                "    return [x for x in range(3)]\\n"
                "\\n"
                "class k:\\n"
                "    def m(self):\\n"
                "        return self.missing == None\\n"
            )
            out = io.StringIO()
            run = Run(
                ["sample.py", "--rcfile=pylintrc", "--persistent=n", "--jobs=1",
                 "--load-plugins=pylint.extensions.check_elif,pylint.extensions.mccabe"],
                reporter=TextReporter(out), exit=False,
            )
            print(out.getvalue())
            print(run.linter.msg_status)
            print(sorted(checker.name for checker in run.linter.get_checkers())[:60])
        ''',
    ),
    Program(
        "mistune", "mistune", ("mistune",),
        shape="Markdown parser with a table of plugins named by dotted strings",
        source='''
            import mistune
            from mistune.directives import Admonition, RSTDirective, TableOfContents

            TEXT = """# Title

            Some ~~old~~ ==new== text^up^ and ~down~, see https://example.org and HTML[^1].

            | a | b |
            |---|:-:|
            | 1 | 2 |

            - [x] done
            - [ ] todo

            Term
            : its definition

            $$
            x^2
            $$

            *[HTML]: Hyper Text Markup Language

            [^1]: The footnote.

            .. note:: Be careful.

            .. toc::
            """

            markdown = mistune.create_markdown(
                escape=False,
                plugins=["strikethrough", "mark", "superscript", "subscript", "footnotes", "table", "url",
                         "task_lists", "def_list", "math", "abbr", "insert", "ruby", "spoiler",
                         RSTDirective([Admonition(), TableOfContents()])],
            )
            print(markdown(TEXT))
            print(mistune.html("*em* and **strong** and `code`"))
            print(mistune.create_markdown(renderer=None)("- a\\n- b\\n\\n> quote"))
            from mistune.renderers.rst import RSTRenderer
            from mistune.renderers.markdown import MarkdownRenderer
            print(mistune.create_markdown(renderer=RSTRenderer())("# Head\\n\\n*x* [link](/y)"))
            print(mistune.create_markdown(renderer=MarkdownRenderer())("Head\\n====\\n\\n1. one\\n2. two"))
        ''',
    ),
    Program(
        "charset-normalizer", "charset_normalizer", ("charset-normalizer",),
        shape="mypyc-compiled modules (md, cd) beside their .py twins",
        source='''
            import charset_normalizer
            from charset_normalizer import detect, from_bytes, is_binary

            SAMPLES = {
                "french": ("Bonjour, le café est déjà prêt. Ça va très bien, merci beaucoup !", "cp1252"),
                "russian": ("Привет, как дела? Это простой текст на русском языке для проверки.", "cp1251"),
                "japanese": ("これは日本語のテキストです。文字コードを判定します。よろしくお願いします。", "shift_jis"),
                "greek": ("Καλημέρα σας, αυτό είναι ένα απλό ελληνικό κείμενο για δοκιμή.", "iso8859_7"),
                "chinese": ("这是一个简单的中文文本，用于测试字符编码的检测功能。谢谢。", "gb18030"),
                "utf8": ("naïve façade — “quoted” ünïcödé text, with ✓ marks.", "utf_8"),
            }
            for name, (text, encoding) in SAMPLES.items():
                data = text.encode(encoding)
                best = from_bytes(data).best()
                print(name, best.encoding, best.language, str(best) == text, round(best.chaos, 4),
                      round(best.coherence, 4), best.could_be_from_charset[:3])
            print(detect("Zürich, Genève, Lörrach".encode("latin-1")))
            print(is_binary(bytes(range(256)) * 4), is_binary("plain text".encode()))
            print(charset_normalizer.md.__file__.rsplit(".", 1)[-1] in ("py", "so"))
        ''',
    ),
    Program(
        "rich", "rich", ("rich", "markdown-it-py", "mdurl", "pygments"),
        shape="terminal library loading its unicode width tables by computed names",
        source='''
            import io

            from rich import box
            from rich.cells import cell_len
            from rich.columns import Columns
            from rich.console import Console
            from rich.markdown import Markdown
            from rich.panel import Panel
            from rich.pretty import Pretty
            from rich.syntax import Syntax
            from rich.table import Table
            from rich.text import Text
            from rich.tree import Tree

            console = Console(file=io.StringIO(), width=60, force_terminal=True, color_system="256",
                              legacy_windows=False, record=True, emoji=True)
            table = Table(title="Fruit", box=box.ROUNDED)
            table.add_column("name", style="cyan")
            table.add_column("count", justify="right")
            for name, count in [("apple", 3), ("日本の柿", 12), ("kiwi 🥝", 7)]:
                table.add_row(name, str(count))
            console.print(table)
            console.print(Panel("[bold red]Warning[/] :warning: text", title="panel", expand=False))
            tree = Tree("root")
            tree.add("leaf [green]one").add("deeper")
            tree.add("leaf two")
            console.print(tree)
            console.print(Markdown("# Head\\n\\n*em* and `code`\\n\\n- a\\n- b"))
            console.print(Syntax("def f(x):\\n    return x + 1\\n", "python", theme="monokai", line_numbers=True))
            console.print(Pretty({"a": [1, 2, 3], "b": {"c": None}}))
            console.print(Columns(["one", "two", "three", "four"], width=10))
            console.print(Text.from_markup("[u]under[/u] [link=https://example.org]link[/link]"))
            print(console.export_text())
            print(repr(console.file.getvalue()[:400]))
            print([cell_len(text) for text in ("abc", "日本語", "😀", "e\\u0301", "👨‍👩‍👧")])
        ''',
    ),
    Program(
        "wcwidth", "wcwidth", ("wcwidth",),
        shape="width tables per Unicode version; a C extension beside the Python code",
        source='''
            import wcwidth

            for text in ("abc", "コンニチハ", "😀", "e\\u0301", "\\u200b", "👨‍👩‍👧", "\\x1b[31mred\\x1b[0m"):
                print(repr(text), wcwidth.wcswidth(text), [wcwidth.wcwidth(c) for c in text], wcwidth.width(text))
            print(wcwidth.list_versions()[:3], len(wcwidth.list_versions()) > 10)
            print(wcwidth.wcswidth("コンニチハ", unicode_version="9.0.0"))
            print(wcwidth.ljust("日本", 6) + "|", wcwidth.center("x", 5) + "|")
            print(wcwidth.wrap("日本語のテキストを折り返します and some english words", 12))
            print(repr(wcwidth.strip_sequences("\\x1b[1mbold\\x1b[0m")))
            print(list(wcwidth.iter_graphemes("e\\u0301a👨‍👩‍👧")))
        ''',
    ),
    Program(
        "attrs", "attr", ("attrs",),
        shape="class builder that writes methods as source text and execs it",
        source='''
            import attr
            import attrs


            @attrs.define(order=True)
            class Point:
                x: int = attrs.field(validator=attrs.validators.instance_of(int))
                y: int = 0
                tags: list = attrs.Factory(list)

                def __attrs_post_init__(self):
                    self.tags.append("made")


            @attrs.frozen
            class Pair:
                a: str
                b: str = attrs.field(converter=str)


            @attr.s(auto_attribs=True, slots=True, hash=True)
            class Old:
                n: int = attr.ib(default=1, validator=attr.validators.ge(0))


            @attrs.define(kw_only=True, eq=False)
            class Keyword:
                name: str = attrs.field(on_setattr=attrs.setters.validate, validator=attrs.validators.max_len(5))


            p = Point(1, 2)
            print(p, p == Point(1, 2), p < Point(2, 0), attrs.asdict(p), attrs.evolve(p, y=5))
            print(attrs.fields(Point).x.name, [a.name for a in attrs.fields(Point)], attrs.has(Point))
            try:
                Point("a")
            except TypeError as error:
                print("TypeError", error.args[0])
            pair = Pair("a", 3)
            print(pair, hash(pair) == hash(Pair("a", "3")))
            try:
                pair.a = "z"
            except attrs.exceptions.FrozenInstanceError:
                print("frozen")
            print(Old(3), attr.astuple(Old(3)), hash(Old(3)) == hash(Old(3)), Old.__slots__)
            try:
                Old(-1)
            except ValueError as error:
                print("ValueError", error.args[0])
            k = Keyword(name="abc")
            try:
                k.name = "toolong"
            except ValueError as error:
                print("ValueError", error.args[0])
            C = attrs.make_class("C", {"a": attrs.field(default=1), "b": attrs.field(factory=dict)})
            print(C(), C(2, {"x": 1}) == C(2, {"x": 1}))
            print(attr.__version_info__ >= (20, 1), attrs.resolve_types(Point) is Point)
        ''',
    ),
    Program(
        "click", "click", ("click",),
        shape="command-line parser with decorators, groups and a test runner",
        source='''
            import click
            from click.testing import CliRunner

            SETTINGS = {"terminal_width": 70, "max_content_width": 70}


            @click.group(context_settings=SETTINGS)
            @click.option("--verbose", "-v", count=True, help="Say more.")
            @click.pass_context
            def cli(ctx, verbose):
                """A small tool."""
                ctx.obj = {"verbose": verbose}


            @cli.command()
            @click.argument("name")
            @click.option("--times", type=click.IntRange(1, 5), default=1, show_default=True)
            @click.option("--shout/--no-shout", default=False)
            @click.pass_obj
            def greet(obj, name, times, shout):
                """Greet NAME."""
                for _ in range(times):
                    text = f"hello {name}"
                    click.echo(text.upper() if shout else text)
                if obj["verbose"]:
                    click.echo(f"verbose={obj['verbose']}", err=True)


            @cli.command()
            @click.option("--color", type=click.Choice(["red", "green"]), required=True)
            @click.option("--size", type=float, default=1.5)
            def paint(color, size):
                """Paint in COLOR."""
                click.echo(click.style(f"{color} {size}", fg=color, bold=True))


            runner = CliRunner()
            for args in (["greet", "ada", "--times", "2"], ["-vv", "greet", "bob", "--shout"], ["greet"],
                         ["paint", "--color", "blue"], ["paint", "--color", "red"], ["--help"], ["greet", "--help"],
                         ["nope"]):
                result = runner.invoke(cli, args, prog_name="tool", color=True)
                print(args, result.exit_code)
                print(result.output)
            print(click.unstyle(click.style("x", fg="red")), click.format_filename(b"caf\\xc3\\xa9.txt"))
        ''',
    ),
    Program(
        "markdown-it-py", "markdown_it", ("markdown-it-py", "mdurl"),
        shape="Markdown parser with presets and rules chosen by name",
        source='''
            from markdown_it import MarkdownIt
            from markdown_it.tree import SyntaxTreeNode

            TEXT = "# Title\\n\\nSome *em*, **strong**, ~~gone~~ -- \\"quoted\\" (c)\\n\\n| a | b |\\n|---|---|\\n| 1 | 2 |\\n\\n```py\\nx = 1\\n```\\n\\n<https://example.org>\\n"
            for preset in ("commonmark", "zero", "default", "js-default"):
                md = MarkdownIt(preset, {"typographer": True})
                print(preset, md.render(TEXT))
            md = MarkdownIt("commonmark").enable(["table", "strikethrough", "replacements", "smartquotes"])
            tokens = md.parse(TEXT)
            print([token.type for token in tokens])
            print(SyntaxTreeNode(tokens).pretty(indent=2, show_text=True))
            print(md.renderInline("a *b* `c`"))
        ''',
    ),
    Program(
        "packaging", "packaging", ("packaging",),
        shape="version, specifier, marker and licence parsing",
        source='''
            from packaging.licenses import canonicalize_license_expression
            from packaging.markers import Marker
            from packaging.requirements import Requirement
            from packaging.specifiers import SpecifierSet
            from packaging.utils import canonicalize_name, parse_sdist_filename, parse_wheel_filename
            from packaging.version import InvalidVersion, Version

            versions = sorted(Version(v) for v in ["1.0", "1.0.post1", "1.0rc1", "2.0.dev3", "1.10", "1!0.5", "1.5.2"])
            print([str(v) for v in versions])
            spec = SpecifierSet(">=1.0,<2,!=1.5.*")
            print(spec, [str(v) for v in spec.filter(versions)], spec.contains("1.0rc1", prereleases=True))
            requirement = Requirement('Requests[socks,security]>=2.8.1,==2.8.*; python_version < "3.14" and extra == "x"')
            print(requirement.name, sorted(requirement.extras), requirement.specifier, requirement.marker)
            marker = Marker('python_version >= "3.8" and (os_name == "posix" or platform_system == "Linux")')
            environment = {"python_version": "3.9", "os_name": "nt", "platform_system": "Linux"}
            print(marker, marker.evaluate(environment))
            name, version, build, tags = parse_wheel_filename("pkg_x-1.0-1-py3-none-any.whl")
            print(canonicalize_name("Foo.Bar__baz"), name, version, build, sorted(str(tag) for tag in tags))
            print(parse_sdist_filename("pkg-2.0.tar.gz"))
            print(canonicalize_license_expression("mit OR apache-2.0 WITH llvm-exception"))
            try:
                Version("not a version")
            except InvalidVersion as error:
                print("InvalidVersion", error)
        ''',
    ),
    Program(
        "idna", "idna", ("idna",),
        shape="internationalised domain names with large data tables",
        source='''
            import idna
            import idna.codec

            print(idna.encode("ドメイン.テスト"), idna.decode("xn--eckwd4c7c.xn--zckzah"))
            print(idna.encode("Königsgäßchen", uts46=True), idna.encode("faß.de", uts46=True))
            print(idna.decode("xn--knigsgchen-b4a3dun"), idna.alabel("例え"), idna.ulabel(b"xn--r8jz45g"))
            for bad in ("a..b", "xn--a", "☃-⌘.com", "-start.com"):
                try:
                    idna.encode(bad)
                except idna.IDNAError as error:
                    print(type(error).__name__, error)
            print("ドメイン.テスト".encode("idna2008"), b"xn--eckwd4c7c.xn--zckzah".decode("idna2008"))
            print(idna.check_bidi("שלום"), idna.valid_contextj("a\\u200db", 1) if hasattr(idna, "valid_contextj") else "-")
        ''',
    ),
    Program(
        "pygments", "pygments", ("pygments",),
        shape="highlighter finding lexers, formatters and styles through tables of module names",
        source='''
            from pygments import highlight, lex
            from pygments.formatters import HtmlFormatter, Terminal256Formatter, get_formatter_by_name
            from pygments.lexers import get_lexer_by_name, get_lexer_for_filename, guess_lexer
            from pygments.styles import get_all_styles, get_style_by_name

            CODE = "def f(x):\\n    return x + 1  # add one\\n"
            print(highlight(CODE, get_lexer_by_name("python"), HtmlFormatter(style="friendly", noclasses=True)))
            print(repr(highlight(CODE, get_lexer_by_name("python3"), Terminal256Formatter(style="monokai"))))
            print(highlight('{"a": [1, 2.5, null]}', get_lexer_by_name("json"), get_formatter_by_name("raw")))
            print(get_lexer_for_filename("main.rs").name, guess_lexer("#!/bin/sh\\necho hi\\n").name)
            print([token for token in lex("SELECT 1;", get_lexer_by_name("sql"))][:4])
            print(get_style_by_name("solarized-dark").background_color, sorted(get_all_styles())[:5])
            print(HtmlFormatter(style="default").get_style_defs(".hl").splitlines()[:3])
        ''',
    ),
    Program(
        "jinja2", "jinja2", ("jinja2", "markupsafe"),
        shape="template engine that compiles templates to Python source; extensions by dotted name",
        source="""
            from jinja2 import DictLoader, Environment, StrictUndefined, TemplateSyntaxError, select_autoescape
            from jinja2.sandbox import SandboxedEnvironment

            TEMPLATES = {
                "base.html": "<title>{% block title %}{% endblock %}</title>{% block body %}{% endblock %}",
                "page.html": (
                    "{% extends 'base.html' %}{% block title %}{{ title|upper }}{% endblock %}"
                    "{% block body %}{% for i in items %}{{ loop.index }}:{{ i }}{% if not loop.last %}, {% endif %}"
                    "{% endfor %}{% endblock %}"
                ),
            }
            env = Environment(loader=DictLoader(TEMPLATES), autoescape=select_autoescape(default_for_string=True),
                              trim_blocks=True, extensions=["jinja2.ext.loopcontrols", "jinja2.ext.do", "jinja2.ext.i18n"])
            env.install_null_translations()
            env.filters["double"] = lambda x: x * 2
            print(env.get_template("page.html").render(title="hi", items=["a", "<b>"]))
            print(env.from_string("{{ 3|double }} {{ 'x'|double }} {{ [3, 1, 2]|sort|join(',') }} {{ d|dictsort }} "
                                  "{{ '%.2f'|format(1 / 3) }} {{ 'a b'|title }} {{ 1234567|filesizeformat }}").render(d={"b": 1, "a": 2}))
            print(env.from_string("{% macro m(x) %}[{{ x }}]{% endmacro %}{{ m(1) }}{% set y = 5 %}{{ y is odd }} "
                                  "{% for i in range(9) %}{% if i > 2 %}{% break %}{% endif %}{{ i }}{% endfor %} "
                                  "{% set l = [] %}{% do l.append(7) %}{{ l }} {% trans %}Hello{% endtrans %}").render())
            try:
                env.from_string("{% if %}")
            except TemplateSyntaxError as error:
                print("TemplateSyntaxError", error.lineno, error.message)
            try:
                Environment(undefined=StrictUndefined).from_string("{{ nope }}").render()
            except Exception as error:
                print(type(error).__name__, error)
            print(env.compile_expression("a + b * 2")(a=1, b=3))
            try:
                print(SandboxedEnvironment().from_string("{{ x.__class__.__subclasses__() }}").render(x=1))
            except Exception as error:
                print(type(error).__name__, error)
            print(Environment().compile("{% for x in y %}{{ x }}{% endfor %}", raw=True))
        """,
    ),
    Program(
        "pyyaml", "yaml", ("pyyaml",),
        shape="YAML with a C extension found by a probing import; tags registered by a metaclass",
        source="""
            import yaml


            class Point(yaml.YAMLObject):
                yaml_tag = "!Point"
                yaml_loader = yaml.SafeLoader

                def __init__(self, x, y):
                    self.x, self.y = x, y

                def __repr__(self):
                    return f"Point({self.x}, {self.y})"


            document = yaml.safe_load("a: 1\\nb: [x, y]\\nc: {d: 2.5, e: null, f: 2001-12-14, g: yes}\\n")
            print(document)
            print(yaml.safe_dump(document, sort_keys=True))
            print(yaml.dump({"z": [1, {"q": "multi\\nline"}], "t": (1, 2)}, default_flow_style=False))
            print(list(yaml.safe_load_all("---\\n1\\n---\\n[2]\\n")))
            print(yaml.safe_load("!Point {x: 3, y: 4}"))
            print(yaml.load("!!python/tuple [1, 2]", Loader=yaml.UnsafeLoader))
            try:
                yaml.safe_load("a: [")
            except yaml.YAMLError as error:
                print(type(error).__name__, str(error).splitlines()[0])
            print(yaml.__with_libyaml__, yaml.load("k: v", Loader=yaml.CSafeLoader) if yaml.__with_libyaml__ else "-")
            print([type(event).__name__ for event in yaml.parse("- a\\n- b")])
        """,
    ),
    Program(
        "pyparsing", "pyparsing", ("pyparsing",),
        shape="parser combinators with camelCase aliases generated for every method",
        source="""
            import pyparsing as pp

            integer = pp.Word(pp.nums).set_parse_action(lambda t: int(t[0]))
            ident = pp.Word(pp.alphas + "_", pp.alphanums + "_")
            expr = pp.infix_notation(integer | ident, [
                ("-", 1, pp.OpAssoc.RIGHT),
                (pp.one_of("* /"), 2, pp.OpAssoc.LEFT),
                (pp.one_of("+ -"), 2, pp.OpAssoc.LEFT),
            ])
            print(expr.parse_string("1 + 2 * x - -3").as_list())
            pairs = pp.Dict(pp.Group(ident + pp.Suppress("=") + (integer | pp.QuotedString('"')))[...])
            print(pairs.parse_string('a=1 b="two"').as_dict())
            print(pp.pyparsing_common.ipv4_address.parse_string("10.0.0.1"), pp.pyparsing_common.number.parse_string("6.02e23"))
            old_style = pp.Word(pp.nums).setParseAction(lambda t: int(t[0]) * 2)
            print(old_style.parseString("21"), pp.delimitedList(pp.Word(pp.alphas)).parseString("a, b,c"))
            try:
                integer.parse_string("x")
            except pp.ParseException as error:
                print("ParseException", error)
            print(pp.unicode.Greek.alphas[:5], len(pp.unicode.Latin1.printables))
            print(pp.nested_expr().parse_string("(a (b c) d)").as_list())
            print(list(ident.scan_string("one two 3 four")))
        """,
    ),
    Program(
        "python-dateutil", "dateutil", ("python-dateutil", "tzdata"),
        shape="date parsing, recurrence rules and time zones read from data packages",
        source="""
            from datetime import datetime

            from dateutil import easter, parser, relativedelta, rrule, tz

            print(parser.parse("2024-03-05T12:30:00+02:00"), parser.parse("March 5, 2024 4pm", fuzzy=True))
            print(parser.isoparse("2024-W10-2T08:00"), parser.parse("5/3/24", dayfirst=True))
            print(datetime(2024, 1, 31) + relativedelta.relativedelta(months=+1, weekday=relativedelta.FR(+1)))
            print(relativedelta.relativedelta(datetime(2025, 3, 1), datetime(2023, 1, 15)))
            rule = rrule.rrule(rrule.WEEKLY, count=4, dtstart=datetime(2024, 1, 1), byweekday=(rrule.MO, rrule.TH))
            print(list(rule))
            print(rrule.rrulestr("FREQ=MONTHLY;BYDAY=-1FR;COUNT=3", dtstart=datetime(2024, 1, 1))[:])
            print(easter.easter(2025), easter.easter(2025, easter.EASTER_ORTHODOX))
            for name in ("Europe/Paris", "America/New_York", "Asia/Kolkata"):
                zone = tz.gettz(name)
                print(name, datetime(2024, 7, 1, 12, tzinfo=zone).utcoffset(), datetime(2024, 1, 1, 12, tzinfo=zone).tzname())
            print(tz.UTC, tz.tzoffset("X", 3600), datetime(2024, 1, 1, tzinfo=tz.tzstr("EST5EDT")).utcoffset())
        """,
    ),
    Program(
        "tabulate", "tabulate", ("tabulate",),
        shape="table formats in a dictionary of named formats; optional wcwidth probed",
        source="""
            from tabulate import tabulate, tabulate_formats

            rows = [["apple", 3, 1.5], ["日本", 12, 0.25], ["kiwi", None, 10]]
            for form in ("plain", "simple", "grid", "github", "pipe", "rst", "html", "latex", "fancy_grid", "tsv",
                         "rounded_outline", "mediawiki", "jira"):
                print(form)
                print(tabulate(rows, headers=["name", "n", "price"], tablefmt=form, floatfmt=".2f", missingval="?"))
            print(tabulate({"a": [1, 2], "b": ["x", "y"]}, headers="keys", showindex=True))
            print(sorted(tabulate_formats)[:8], len(tabulate_formats) > 20)
        """,
    ),
)


class ProgramError(Exception):
    """A program that does not run on the package as installed."""


@dataclass
class RunResult:
    exit_code: int
    stdout: str
    stderr: str
    seconds: float = 0.0

    def same_as(self, other):
        return self.exit_code == other.exit_code and self.stdout == other.stdout

    def error_lines(self, tree):
        """The error output with the tree's path and line numbers taken out: warnings and
        tracebacks name lines of the rewritten files."""
        text = self.stderr.replace(str(tree), "TREE")
        text = re.sub(r"line \d+", "line N", text)
        return re.sub(r"\.py:\d+:", ".py:N:", text).splitlines()


@dataclass
class Size:
    files: int = 0
    bytes: int = 0
    code_bytes: int = 0  # see code_bytes.py


@dataclass
class ShakeOutcome:
    """One shake of the package and the program's run on it; `error` when vorn failed."""

    options: tuple
    tree: Path
    size: Size = field(default_factory=Size)
    run: RunResult = None
    error: str = ""
    seconds: float = 0.0
    report: dict = field(default_factory=dict)

    def same_as(self, before):
        return not self.error and self.run is not None and self.run.same_as(before)


@dataclass
class CompileFailure:
    python: str
    tree: str
    path: str
    error: str


@dataclass
class Outcome:
    program: Program
    version: str
    input_root: Path
    before: RunResult
    size_before: Size
    shakes: list = field(default_factory=list)
    compile_failures: list = field(default_factory=list)
    pythons_checked: list = field(default_factory=list)

    def ok(self):
        return all(shake.same_as(self.before) for shake in self.shakes) and not self.compile_failures


def dedented(source):
    return textwrap.dedent(source).lstrip("\n")


def install(program, pins, folder):
    """The program's distributions, pinned, into `folder`/input, with app.py beside them."""
    input_root = folder / "input"
    pip_install([f"{name}=={pins[normalise(name)]}" for name in program.distributions], input_root)
    (input_root / "app.py").write_text(dedented(program.source), encoding="utf-8")
    return input_root


def run_program(tree, run_folder, timeout, python=sys.executable):
    """Run app.py of `tree` from an empty `run_folder`, with only `tree` on the path."""
    fresh_folder(run_folder)
    started = time.monotonic()
    try:
        result = subprocess.run([python, "-S", "-m", "app"], cwd=run_folder, env=program_environment(tree, run_folder),
                                capture_output=True, text=True, encoding="utf-8", errors="replace",
                                timeout=timeout)
    except subprocess.TimeoutExpired as timeout_error:
        return RunResult(-1, str(timeout_error.stdout or ""), f"timed out after {timeout} s", time.monotonic() - started)
    return RunResult(result.returncode, result.stdout, result.stderr, time.monotonic() - started)


def fresh_folder(folder):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)


def program_environment(tree, run_folder):
    """What the program runs with: only `tree` on the path, a fixed terminal, locale,
    time zone and hash seed, `run_folder` as home."""
    return {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": str(run_folder),
        "PYTHONPATH": str(tree),
        "PYTHONDONTWRITEBYTECODE": "1",
        "PYTHONHASHSEED": "0",
        "PYTHONIOENCODING": "utf-8",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "TERM": "dumb",
        "COLUMNS": "80",
        "LINES": "24",
        "TZ": "UTC",
    }


def package_size(tree, package):
    """Files and bytes of the .py modules of `package` below `tree`."""
    size = Size()
    for path in package_modules(tree, package):
        size.files += 1
        size.bytes += path.stat().st_size
        size.code_bytes += code_bytes(path)
    return size


def package_modules(tree, package):
    root = tree / package
    if not root.is_dir():
        module = tree / f"{package}.py"
        return [module] if module.exists() else []
    return sorted(path for path in root.rglob("*.py") if "__pycache__" not in path.parts)


def shake(program, input_root, output_root, options, timeout, python=sys.executable):
    """Shake `program.package` of `input_root` into `output_root` with the program as
    the entry; (seconds, report, error text)."""
    report_path = output_root.with_name(output_root.name + "-report.json")
    report_path.unlink(missing_ok=True)
    # An empty configuration of our own: no [tool.vorn] of a folder above the trees applies.
    config = output_root.with_name("vorn-config.toml")
    config.write_text("[tool.vorn]\n")
    command = [python, "-m", "vorn", "shake", str(input_root), "app", "--package", program.package,
               "--output", str(output_root), "--force", "--quiet", "--config", str(config),
               "--report", str(report_path), *options]
    run_folder, environment = output_root.with_name("trace-run"), None
    if "--trace" in options:
        # The traced program runs in the current folder, as the program does in its own.
        fresh_folder(run_folder)
        environment = program_environment(input_root, run_folder)
        environment.pop("PYTHONPATH")  # vorn puts the input on the trace's path
        if "PYTHONPATH" in os.environ:
            environment["PYTHONPATH"] = os.environ["PYTHONPATH"]
    started = time.monotonic()
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                                cwd=run_folder if environment else None, env=environment)
    except subprocess.TimeoutExpired:
        return time.monotonic() - started, {}, f"vorn shake timed out after {timeout} s"
    seconds = time.monotonic() - started
    if result.returncode != 0:
        return seconds, {}, f"vorn shake exited {result.returncode}:\n{result.stdout}{result.stderr}"
    return seconds, json.loads(report_path.read_text()), ""


def shake_and_run(program, input_root, folder, options, timeout):
    """Shake into `folder`/output (output-drop with --drop-unreached, -strip after it
    with --strip) and run the program there."""
    suffix = ("-drop" if "--drop-unreached" in options else "") + ("-trace" if "--trace" in options else "")
    suffix += "-strip" if "--strip" in options else ""
    output_root = folder / f"output{suffix}"
    outcome = ShakeOutcome(options=tuple(options), tree=output_root)
    outcome.seconds, outcome.report, outcome.error = shake(program, input_root, output_root, options, timeout)
    if not outcome.error:
        outcome.size = package_size(output_root, program.package)
        outcome.run = run_program(output_root, folder / "run", timeout)
    return outcome


# Runs in the older interpreter: compiles each file named on standard input (a JSON
# list) and prints {path: error} for those that do not compile. Kept to what Python 3.8
# accepts.
COMPILE_CHILD = r"""
import json, sys
failures = {}
for path in json.load(sys.stdin):
    try:
        with open(path, "rb") as source:
            compile(source.read(), path, "exec", dont_inherit=True)
    except (SyntaxError, ValueError) as error:
        line = getattr(error, "lineno", None)
        text = getattr(error, "text", None) or ""
        column = max(0, (getattr(error, "offset", None) or 1) - 1)
        near = text[max(0, column - 60):column + 40].strip()
        failures[path] = "%s: %s (line %s) %s" % (type(error).__name__, getattr(error, "msg", error), line, near)
json.dump(failures, sys.stdout)
"""


def old_pythons(root=PYENV_VERSIONS):
    """{(major, minor): (full version, executable)} of the pyenv interpreters 3.8 to 3.12."""
    found = {}
    for folder in sorted(root.glob("3.*")) if root.is_dir() else []:
        version = parse_version(folder.name)
        executable = folder / "bin" / "python3"
        if version and version[:2] in OLD_PYTHONS and executable.exists():
            found[version[:2]] = (version, executable)
    return found


def parse_version(text):
    match = re.fullmatch(r"(\d+)\.(\d+)(?:\.(\d+))?", text.strip())
    if not match:
        return None
    return tuple(int(part or 0) for part in match.groups())


def requires_python(tree, distribution):
    """The Requires-Python of `distribution` installed in `tree` ("" when it says none)."""
    for metadata in tree.glob("*.dist-info/METADATA"):
        text = metadata.read_text(encoding="utf-8", errors="replace")
        name = re.search(r"^Name:\s*(.+)$", text, re.MULTILINE)
        if name and normalise(name.group(1).strip()) == normalise(distribution):
            requires = re.search(r"^Requires-Python:\s*(.+)$", text, re.MULTILINE)
            return requires.group(1).strip() if requires else ""
    return ""


def admits(specifiers, version):
    """Whether the Requires-Python `specifiers` (">=3.9, !=3.9.1, <4") admit the
    interpreter `version` (a tuple of three). Clauses it cannot read admit."""
    for clause in filter(None, (part.strip() for part in specifiers.split(","))):
        match = re.fullmatch(r"(~=|==|!=|<=|>=|<|>)\s*(\d+(?:\.\d+)*)(\.\*)?", clause)
        if not match:
            continue
        operator, wanted, wildcard = match.groups()
        wanted = tuple(int(part) for part in wanted.split("."))
        if wildcard or operator in ("==", "!=") and len(wanted) < 3:
            equal = version[:len(wanted)] == wanted
            if (operator == "==") != equal:
                return False
            continue
        wanted_padded = wanted + (0,) * (3 - len(wanted))
        if operator == "~=":
            if version < wanted_padded or version[:len(wanted) - 1] != wanted[:-1]:
                return False
        elif not {"==": version == wanted_padded, "!=": version != wanted_padded, "<=": version <= wanted_padded,
                  ">=": version >= wanted_padded, "<": version < wanted_padded, ">": version > wanted_padded}[operator]:
            return False
    return True


def compile_failures(paths, executable, timeout):
    """{path: error} of the `paths` that `executable` does not compile."""
    result = subprocess.run([str(executable), "-S", "-c", COMPILE_CHILD], input=json.dumps([str(p) for p in paths]),
                            capture_output=True, text=True, timeout=timeout, env={"PYTHONDONTWRITEBYTECODE": "1"})
    if result.returncode != 0:
        raise RuntimeError(f"{executable} could not compile the files:\n{result.stderr[-2000:]}")
    return json.loads(result.stdout)


def check_old_pythons(program, input_root, shakes, timeout, pythons=None):
    """For each older interpreter the package admits: the shaken modules that it no
    longer compiles. Only modules whose text changed are compiled after."""
    pythons = old_pythons() if pythons is None else pythons
    specifiers = requires_python(input_root, program.distributions[0])
    failures, checked = [], []
    before_files = package_modules(input_root, program.package)
    changed = []
    for outcome in shakes:
        if outcome.error:
            continue
        for path in before_files:
            after = outcome.tree / path.relative_to(input_root)
            if after.exists() and after.read_bytes() != path.read_bytes():
                changed.append((outcome, path, after))
    for minor, (version, executable) in sorted(pythons.items()):
        if not admits(specifiers, version):
            continue
        checked.append(".".join(map(str, minor)))
        failing = compile_failures(before_files + [after for _, _, after in changed], executable, timeout)
        for outcome, before, after in changed:
            if str(before) not in failing and str(after) in failing:
                failures.append(CompileFailure(
                    python=".".join(map(str, minor)), tree=outcome.tree.name,
                    path=str(before.relative_to(input_root)), error=failing[str(after)],
                ))
    return failures, checked


def check(program, pins, work, timeout, strip=None):
    """Install, run the program twice on the input (it must succeed and agree with
    itself), shake both ways (each with --strip `strip` when given), run it on each
    output, and compile on the older Pythons."""
    folder = work / program.name
    input_root = install(program, pins, folder)
    before = run_program(input_root, folder / "run", timeout)
    if before.exit_code != 0 or not before.stdout:
        raise ProgramError(f"the program fails before shaking (exit {before.exit_code}):\n"
                           f"{before.stdout[-2000:]}{before.stderr[-3000:]}")
    again = run_program(input_root, folder / "run", timeout)
    if not again.same_as(before):
        raise ProgramError("the program prints differently in two runs before shaking:\n"
                           + "\n".join(difflib.unified_diff(before.stdout.splitlines(), again.stdout.splitlines(),
                                                            "first", "second", lineterm="", n=0)))
    outcome = Outcome(program, pins[normalise(program.distributions[0])], input_root, before,
                      package_size(input_root, program.package))
    for options in SHAKES:
        options = (*options, "--strip", strip) if strip else options
        outcome.shakes.append(shake_and_run(program, input_root, folder, options, timeout))
    outcome.compile_failures, outcome.pythons_checked = check_old_pythons(program, input_root, outcome.shakes, timeout)
    return outcome


def describe(outcome, out=sys.stdout):
    program = outcome.program
    print(f"== {program.name} {outcome.version} (shaking {program.package}; {outcome.before.seconds:.1f} s to run)",
          file=out)
    for shake in outcome.shakes:
        label = " ".join(shake.options).replace(sys.executable, "python") or "plain"
        if shake.error:
            print(f"  {label}: SHAKE FAILED", file=out)
            print(textwrap.indent(shake.error.strip()[-3000:], "    "), file=out)
            continue
        report = shake.report
        status = "same" if shake.same_as(outcome.before) else "DIFFERENT"
        print(f"  {label}: {status}; {outcome.size_before.files} -> {shake.size.files} files, "
              f"{outcome.size_before.bytes} -> {shake.size.bytes} bytes, code bytes {outcome.size_before.code_bytes} -> "
              f"{shake.size.code_bytes}; {report.get('modules_reached')} modules "
              f"reached, {report.get('statements_removed')} statements removed; shake {shake.seconds:.1f} s", file=out)
        if status == "DIFFERENT":
            describe_difference(outcome.before, shake.run, out)
        elif outcome.before.error_lines(outcome.input_root) != shake.run.error_lines(shake.tree):
            # Not a difference of the program's result, but it may show one (a plugin
            # that failed to load and was skipped, a warning of a fallback).
            print("    note: the error output differs", file=out)
            diff = difflib.unified_diff(outcome.before.error_lines(outcome.input_root), shake.run.error_lines(shake.tree),
                                        "before", "after", lineterm="", n=0)
            for line in list(diff)[2:2 + SHOWN_LINES]:
                print(f"      {line}", file=out)
    if outcome.pythons_checked:
        print(f"  compiled on {', '.join(outcome.pythons_checked)}: {len(outcome.compile_failures)} failures", file=out)
    else:
        print("  no older interpreter that the package admits", file=out)
    for (path, error), failures in grouped_failures(outcome.compile_failures).items():
        pythons = sorted({failure.python for failure in failures}, key=parse_version)
        trees = sorted({failure.tree for failure in failures})
        print(f"    {path} ({', '.join(trees)}; Python {', '.join(pythons)}): {error}", file=out)


def grouped_failures(failures):
    """{(path, error): [failure, ...]}: the same module failing the same way on several
    interpreters and trees is shown once."""
    grouped = {}
    for failure in failures:
        grouped.setdefault((failure.path, failure.error), []).append(failure)
    return grouped


def describe_difference(before, after, out):
    if before.exit_code != after.exit_code:
        print(f"    exit code {before.exit_code} -> {after.exit_code}", file=out)
    if before.stdout != after.stdout:
        diff = list(difflib.unified_diff(before.stdout.splitlines(), after.stdout.splitlines(), "before", "after",
                                         lineterm="", n=1))
        for line in diff[:SHOWN_LINES]:
            print(f"    {line}", file=out)
    lines = after.stderr.strip().splitlines()
    if lines:
        print("    error output after:", file=out)
        for line in lines[-SHOWN_LINES:]:
            print(f"      {line}", file=out)


def same_text(outcome, shake):
    if shake.error:
        return "shake failed"
    return "same" if shake.same_as(outcome.before) else "**different**"


def compile_text(outcome):
    if not outcome.pythons_checked:
        return "none admitted"
    if not outcome.compile_failures:
        return f"none ({', '.join(outcome.pythons_checked)})"
    by_python = {}
    for failure in outcome.compile_failures:
        by_python.setdefault(failure.python, set()).add(failure.path)
    return "; ".join(f"{python}: {len(by_python[python])}" for python in sorted(by_python, key=parse_version))


def table(outcomes):
    lines = [
        "| package | version | plain shake | `--drop-unreached` | traced | .py files before | plain | drop | traced "
        "| code bytes before | plain | drop | traced | code removed: drop | traced "
        "| modules failing to compile on older Pythons |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for outcome in outcomes:
        plain, drop, traced = outcome.shakes
        before = outcome.size_before.code_bytes
        lines.append(
            f"| {outcome.program.name} | {outcome.version} | {same_text(outcome, plain)} | {same_text(outcome, drop)} "
            f"| {same_text(outcome, traced)} | {outcome.size_before.files} | {plain.size.files} | {drop.size.files} "
            f"| {traced.size.files} | {before} | {plain.size.code_bytes} | {drop.size.code_bytes} "
            f"| {traced.size.code_bytes} | {removed_text(before, drop)} | {removed_text(before, traced, CODE_REMOVED_GOAL)} "
            f"| {compile_text(outcome)} |"
        )
    return "\n".join(lines)


def removed_text(before, shake, goal=None):
    """The share of the package's code bytes that `shake` removed; against `goal`, a
    share below it in bold."""
    if shake.error or not before:
        return "-"
    share = 1 - shake.size.code_bytes / before
    return f"**{share:.1%}**" if goal is not None and share < goal else f"{share:.1%}"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("packages", nargs="*", metavar="PACKAGE", help="packages to run (default: all)")
    parser.add_argument("--work", type=Path, default=DEFAULT_WORK, help="folder for the installs and runs")
    parser.add_argument("--timeout", type=float, default=300, help="seconds allowed for one run or shake")
    parser.add_argument("--strip", metavar="PARTS",
                        help="shake both ways with --strip PARTS (into output-strip and output-drop-strip)")
    arguments = parser.parse_args(argv)
    known = {program.name: program for program in PROGRAMS}
    unknown = [name for name in arguments.packages if name not in known]
    if unknown:
        parser.error(f"unknown packages {unknown}; known: {sorted(known)}")
    chosen = [known[name] for name in arguments.packages] or list(PROGRAMS)
    pins = read_pins(REQUIREMENTS)
    work = arguments.work.resolve()
    outcomes = []
    broken = []
    for program in chosen:
        try:
            outcome = check(program, pins, work, arguments.timeout, arguments.strip)
        except ProgramError as error:
            print(f"== {program.name}: {error}")
            broken.append(program.name)
            continue
        describe(outcome)
        sys.stdout.flush()
        outcomes.append(outcome)
    print()
    print(table(outcomes))
    if broken:
        print(f"\nprograms that fail before shaking: {', '.join(broken)}")
    return 0 if all(outcome.ok() for outcome in outcomes) and not broken else 1


if __name__ == "__main__":
    sys.exit(main())
