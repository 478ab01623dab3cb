from pkg.types import describe

print(describe())
