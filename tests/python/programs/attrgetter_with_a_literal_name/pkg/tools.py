def gamma():
    return "gamma"


def unused():
    return "unused"
