import pkg

# The package read by a computed name may load any submodule, by any name.
name = "".join(["to", "ols"])
print(getattr(pkg, name).used(), getattr(pkg, name).unused())
