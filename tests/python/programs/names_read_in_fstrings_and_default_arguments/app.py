from pkg.show import show

print(show(2))
