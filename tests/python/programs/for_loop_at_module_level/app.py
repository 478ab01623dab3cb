import pkg

print(pkg.TABLE)
