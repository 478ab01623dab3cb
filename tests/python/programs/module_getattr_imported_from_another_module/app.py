import pkg

print(pkg.lazy_value, pkg.version())
