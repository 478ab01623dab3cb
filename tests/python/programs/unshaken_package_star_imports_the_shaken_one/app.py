import b

print(b.thing())
