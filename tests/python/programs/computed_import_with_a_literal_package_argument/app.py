from pkg.tables import table, width

print(table("17-0-0"))
print(width("a"))
