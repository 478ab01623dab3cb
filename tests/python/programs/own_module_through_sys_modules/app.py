from pkg.ops import run, run_other

print(run("double", 4), run("triple", 4), run_other("square", 3))
