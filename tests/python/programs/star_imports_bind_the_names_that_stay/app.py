import pkg
from pkg import catalog, dir_facade, facade_reader, user

print(pkg.used(), pkg._private_used(), pkg.Square().name, user.show())
# __all__ read itself keeps every name it lists.
print(list(catalog.__all__))
# A star-importing module read whole keeps what the star import binds.
print(facade_reader.names())
# dir() of a star-importing module lists what the star import binds.
print([name for name in dir(dir_facade) if name.startswith("dir_")])
