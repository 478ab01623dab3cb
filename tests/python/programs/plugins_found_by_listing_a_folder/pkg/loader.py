import importlib
import os


def load_all():
    registry = []
    folder = os.path.join(os.path.dirname(__file__), "plugins")
    base = __name__.rpartition(".")[0]
    for file_name in sorted(os.listdir(folder)):
        if not file_name.endswith(".py") or file_name == "__init__.py":
            continue
        module = importlib.import_module(base + ".plugins." + file_name[:-3])
        if hasattr(module, "register"):
            module.register(registry)
    return registry
