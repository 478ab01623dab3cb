from pkg.chain import value


def deeper():
    from pkg.round_three import other

    return other
