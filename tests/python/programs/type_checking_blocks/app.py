from pkg import api

print(api.area(api.Square(3)))
print(api.describe())
print(api.flagged())
