def helper(x):
    return x + 1


def make():
    return 5


def pair():
    return 1, 2


def seq():
    return [1, 2, 3]


def check():
    print("checked")
    return True


def unused():
    return "unused"
