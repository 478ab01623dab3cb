import b

print(b.hello())
