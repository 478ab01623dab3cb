REGISTRY = {}


class Plugin:
    def __init_subclass__(cls, **keywords):
        super().__init_subclass__(**keywords)
        REGISTRY[cls.__name__.lower()] = cls


class Upper(Plugin):
    def run(self, text):
        return text.upper()


class Lower(Plugin):
    def run(self, text):
        return text.lower()


def get(name):
    return REGISTRY[name]()


def unused():
    return "unused"
