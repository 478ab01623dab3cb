import pkg

print(pkg.CHOOSE(), pkg.KIND, pkg.SEP)
