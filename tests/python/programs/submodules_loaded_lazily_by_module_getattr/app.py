import pkg

print(pkg.tools.used())
# Names read by computed strings keep the whole module.
name = "".join(["lo", "wer"])
print(getattr(pkg.plugins, name)("ABC"))
