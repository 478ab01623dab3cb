def upper(text):
    return text.upper()


def lower(text):
    return text.lower()
