from pkg.record import Record

r = Record()
print(Record.fields, r.title)
