from pkg.doc import f

print(f())
