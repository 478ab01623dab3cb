from pkg import records, registering, tools
from pkg.registry import REGISTRY

print(tools.square(3), tools.square(3), tools.square.cache_info().hits)
with tools.opened("x") as value:
    print(value)
print(records.Point(1, 2), sorted(REGISTRY))
