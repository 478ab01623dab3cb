from .h import double, triple, describe, OFFSET

RESULTS = []
for i in range(4):
    if i % 2:
        v = triple(i)
    elif i == 0:
        continue
    else:
        v = double(i)
    RESULTS.append(v)
TOTAL = sum(RESULTS) + OFFSET
FINAL = describe(TOTAL)
