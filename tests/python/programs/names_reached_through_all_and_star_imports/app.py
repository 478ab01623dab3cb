import pkg

print(pkg.one(), pkg.two, sorted(n for n in dir(pkg) if not n.startswith("_")))
