from . import names

HANDLER = "handler"


def run():
    return globals()["HANDLER"], vars(names)["first"](), names.__dict__["second"]()
