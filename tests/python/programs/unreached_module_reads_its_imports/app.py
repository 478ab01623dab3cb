from pkg.loader import load
from pkg.util import other

print(other())
print(load("extra").run())
