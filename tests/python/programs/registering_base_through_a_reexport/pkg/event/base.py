_HANDLERS = {}


class Events:
    def __init_subclass__(cls, **keywords):
        super().__init_subclass__(**keywords)
        for name, value in vars(cls).items():
            if not name.startswith("_"):
                _HANDLERS[name] = (cls, value)


def dispatch(name):
    cls, method = _HANDLERS[name]
    return method(cls())


def unused():
    return "unused"
