def handle_x():
    return "handled x"


def unused():
    return "unused"
