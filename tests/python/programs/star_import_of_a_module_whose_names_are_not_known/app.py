from pkg.geometry import area, joined

print(area(2), joined("a", "b"))
