from dataclasses import fields

from pkg.called import Named
from pkg.shapes import Point

print(Point(1, 2), [field.name for field in fields(Point)], Named("z"))
