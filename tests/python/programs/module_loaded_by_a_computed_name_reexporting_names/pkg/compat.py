import importlib


def _resolve():
    for name in ("pkg.missing", "pkg.detector"):
        try:
            return importlib.import_module(name)
        except ImportError:
            pass


lib = _resolve()


def run():
    return lib.detect()
