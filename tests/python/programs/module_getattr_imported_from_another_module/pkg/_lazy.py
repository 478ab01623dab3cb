def __getattr__(name):
    if name == "lazy_value":
        return "lazy!"
    raise AttributeError(name)
