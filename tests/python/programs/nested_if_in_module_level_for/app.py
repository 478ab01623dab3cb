import pkg

print(pkg.RESULTS, pkg.TOTAL, pkg.FINAL)
