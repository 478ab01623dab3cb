import importlib

from pkg.util import other

print(other())
plugin = importlib.import_module("".join(["plugin", "_pkg"]))
print(plugin.run())
