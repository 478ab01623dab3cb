from pkg import _compat


def make_setter(attribute):
    lines = [
        "def set(self, x):",
        "    _compat.ctx." + attribute + " = x",
        "def get(self):",
        "    return _compat.ctx." + attribute,
    ]
    namespace = {}
    exec("\n".join(lines), globals(), namespace)
    return type("Setter", (), namespace)


def unused():
    return "unused"
