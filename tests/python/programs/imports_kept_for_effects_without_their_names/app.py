import pkg
from pkg.api import run

print(run())
print(pkg.events.EVENTS)
