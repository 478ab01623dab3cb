from .runtime import exported


def generate():
    header = "from pkg.runtime import " + ", ".join(exported)
    return header + "\nresult = markup(LoopContext(3).describe())\n"


def run():
    namespace = {}
    exec(generate(), namespace)
    return namespace["result"]
