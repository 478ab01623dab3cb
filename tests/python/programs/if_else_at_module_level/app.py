import pkg

print(pkg.IMPL())
