def get_style(name):
    module = __import__("pkg.styles.%s" % name, None, None, ["Style"])
    return getattr(module, "Style")
