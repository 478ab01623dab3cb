import pkg

print(pkg.TOTAL)
