def square(x):
    return x * x


def unused():
    return "unused"
