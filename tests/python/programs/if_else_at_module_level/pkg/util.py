def impl_a():
    return "impl a"


def impl_b():
    return "impl b"


def unused():
    return "unused"
