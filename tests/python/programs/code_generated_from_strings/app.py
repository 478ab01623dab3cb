from pkg.make import make_setter

Setter = make_setter("flag")
s = Setter()
s.set(5)
print(s.get())
