from pkg.lib import add_one

CODE = "def f(x):\n    return add_one(x)\n"
namespace = {}
exec(CODE, globals(), namespace)
f = namespace["f"]
