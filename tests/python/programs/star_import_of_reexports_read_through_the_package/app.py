import pkg

print(pkg.Graph("g").subgraph())
