from pkg.plugins.emphasis import loud
from pkg.plugins.formatting import bold
from pkg.registry import load

print(bold("b"), loud("l"))
print(load("strike")("s"))
print(load("under")("u"))
print(load("italic")("i"))
