from pkg.plugins import get

print(get("upper").run("Hi"), get("lower").run("Hi"))
