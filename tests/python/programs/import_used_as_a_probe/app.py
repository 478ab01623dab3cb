import pkg

print(pkg.IMPL)
print(pkg.describe())
print(pkg.settings())
