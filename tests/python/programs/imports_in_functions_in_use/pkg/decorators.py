def registered(function):
    from pkg.decorator_import import prefix

    def wrapper():
        return prefix + function()

    return wrapper


def unused():
    return 0
