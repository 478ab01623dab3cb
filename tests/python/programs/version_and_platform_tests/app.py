from pkg import compat

print(compat.load(), compat.console())
