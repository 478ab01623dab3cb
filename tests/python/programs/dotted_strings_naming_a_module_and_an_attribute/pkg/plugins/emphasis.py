def loud(text):
    return text.upper()


def italic(text):
    return "/" + text + "/"
