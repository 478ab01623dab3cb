from importlib import import_module

PLUGINS = {"strike": "pkg.plugins.formatting.strike", "under": "pkg.plugins.underline.under"}


def load(name):
    module_name, function_name = PLUGINS[name].rsplit(".", 1)
    return getattr(import_module(module_name), function_name)


def unused():
    return "unused"
