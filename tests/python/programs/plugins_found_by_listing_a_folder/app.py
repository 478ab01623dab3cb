from pkg.loader import load_all
from pkg.plugins.alpha import NAME

print(NAME)
print(load_all())
