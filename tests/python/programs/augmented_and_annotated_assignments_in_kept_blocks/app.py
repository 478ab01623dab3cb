import pkg

print(pkg.COUNT, pkg.LIMIT)
