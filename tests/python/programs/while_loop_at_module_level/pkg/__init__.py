from .seq import step, LIMIT

n = 0
while n < LIMIT:
    n = step(n)
else:
    TOTAL = n
