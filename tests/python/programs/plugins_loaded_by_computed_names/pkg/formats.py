import importlib

# Module names in a table: the modules may be loaded, though no import names them.
FORMATTERS = {"upper": "pkg.formatters.upper"}


def format_text(name, text):
    return importlib.import_module(FORMATTERS[name]).apply(text)
