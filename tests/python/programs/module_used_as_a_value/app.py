from pkg.client import Client, describe, query
import pkg.lazy

print(query("one"), Client().fetch("two"), describe())
print(pkg.lazy.fast.speed())
