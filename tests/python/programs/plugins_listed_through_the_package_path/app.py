from pkg.checkers import initialize

print(initialize())
