from .helpers import check, helper, make, pair, seq

if (m := make()) > 0:
    VALUE = m
key = lambda x: helper(x)
A = B = make()
X, Y = pair()
*_, LAST = seq()
assert check(), "check failed"
