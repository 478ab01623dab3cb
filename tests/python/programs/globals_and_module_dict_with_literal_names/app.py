from pkg.lookup import run

print(run())
