from pkg.ops import f

print(f(41))
