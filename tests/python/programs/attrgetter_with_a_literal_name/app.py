from pkg.main import run

print(run())
