class Shape:
    pass


class Square:
    pass


class Extra:
    pass


class Local:
    pass
