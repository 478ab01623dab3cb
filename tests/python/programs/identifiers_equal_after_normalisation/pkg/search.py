def ﬁnd(x):
    return prefix + x


ｐrefix = "found "


def unused():
    return "unused"
