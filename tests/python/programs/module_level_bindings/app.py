import pkg

print(pkg.VALUE, pkg.key(1), pkg.B, pkg.Y, pkg.LAST)
