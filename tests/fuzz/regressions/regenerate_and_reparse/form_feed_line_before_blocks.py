
# A se.

def f(): pass
def g(): pass
