def alpha():
    return "alpha"


def beta():
    return "beta"


def gamma():
    return "gamma"


def unused():
    return "unused"
