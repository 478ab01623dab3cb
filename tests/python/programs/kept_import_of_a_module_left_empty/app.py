import pkg.user

print(pkg.user.NAME)
