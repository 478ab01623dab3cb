from pkg.tool import run

print(run(), run.__name__)
