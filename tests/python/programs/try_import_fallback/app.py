import pkg

print(pkg.speed(), pkg.x(2))
