from pkg.api import documented, listing

print(documented("sqrt").__doc__, listing())
