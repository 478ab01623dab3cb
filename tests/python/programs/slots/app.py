from pkg.point import Point

p = Point(1, 2)
try:
    p.z = 3
except AttributeError:
    print("no z")
print(Point.__slots__, p.x + p.y)
