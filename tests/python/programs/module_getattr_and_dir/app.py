import pkg.lazy as lazy

print(lazy.answer, "answer" in dir(lazy))
