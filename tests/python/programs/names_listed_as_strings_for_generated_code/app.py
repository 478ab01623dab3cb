from pkg.compiler import run

print(run())
