import pkg.extensions
from pkg.loader import load_plugins

print(load_plugins("--load=pkg.extensions.elif_check,pkg.extensions.mccabe"))
