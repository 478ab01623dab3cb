def split(text, separator):
    return text.split(separator)


def unused():
    return "unused"
