from pkg.model import Item

print(Item())
