from pkg.ops import handle

print(handle("add", 2, 3), handle("mul", 2, 3))
