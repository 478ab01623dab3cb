from pkg.colors import Color

print(Color(1).name, [member.name for member in Color])
