def unused():
    return "unused"
