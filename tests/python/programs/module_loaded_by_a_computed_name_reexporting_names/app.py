from pkg import compat

print(compat.run())
