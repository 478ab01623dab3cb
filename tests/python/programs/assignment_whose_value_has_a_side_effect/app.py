import pkg

print(pkg.used())
