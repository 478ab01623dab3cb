# A flag of the module's own, which is true here.
TYPE_CHECKING = True

if TYPE_CHECKING:
    from pkg.needed import value


def flagged():
    return value
