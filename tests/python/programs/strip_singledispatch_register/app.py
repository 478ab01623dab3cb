from pkg.show import show

print(show(1), show("a"))
