"""``--report FILE.json``: the report document as JSON (schema in schema.json)."""

import json
from pathlib import Path


def write_json_report(document, path):
    text = json.dumps(document, indent=2, ensure_ascii=False) + "\n"
    Path(path).write_text(text, encoding="utf-8")
