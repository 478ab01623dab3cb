from pkg import docs, names


def documented(name):
    def function(x):
        return x

    function.__doc__ = docs.__dict__.get(name, "no doc") + " " + getattr(docs, "p" + "i", "")
    return function


def listing():
    return sorted(key for key in vars(names) if not key.startswith("__"))


def unused():
    return "unused"
