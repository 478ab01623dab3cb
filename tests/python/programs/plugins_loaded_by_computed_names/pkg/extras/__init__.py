def not_reached():
    return "this package is not imported, but its folder holds data"
