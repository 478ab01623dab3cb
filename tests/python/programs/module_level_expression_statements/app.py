from pkg.reg import lookup

print(lookup("a").__name__, lookup("b").__name__)
