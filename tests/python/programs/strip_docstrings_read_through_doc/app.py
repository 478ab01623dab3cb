from pkg.cli import greet, usage

print(greet("you"))
print(usage())
