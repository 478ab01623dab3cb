from pkg.plugins.formatting import bold
from pkg.registry import load

print(bold("b"))
print(load("strike")("s"))
print(load("under")("u"))
