from pkg.loader import load

print(load())
