import pkg

print(pkg.CONFIG)
