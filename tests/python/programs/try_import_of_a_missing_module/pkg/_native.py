def escape(text):
    return text.replace("<", "&lt;").replace(">", "&gt;")


def unused():
    return "unused"
