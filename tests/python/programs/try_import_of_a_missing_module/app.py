import pkg

print(pkg.escape("<a>"))
