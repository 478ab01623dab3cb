import pkg

print(pkg.VALUE, hasattr(pkg, "_tmp"))
