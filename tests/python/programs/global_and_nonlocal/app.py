from pkg.state import bump, make_accumulator, init, cached

bump()
print(bump())
add = make_accumulator()
add(2)
print(add(3))
init()
print(cached("x"))
