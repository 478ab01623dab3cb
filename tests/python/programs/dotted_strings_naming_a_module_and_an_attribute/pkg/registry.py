from importlib import import_module

PLUGINS = {
    "strike": "pkg.plugins.formatting.strike",
    "under": "pkg.plugins.underline.under",
    "italic": "pkg.plugins.emphasis:italic",
}


def load(name):
    spec = PLUGINS[name]
    if ":" in spec:
        module_name, _, function_name = spec.partition(":")
    else:
        module_name, function_name = spec.rsplit(".", 1)
    return getattr(import_module(module_name), function_name)


def unused():
    return "unused"
