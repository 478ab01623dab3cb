"""Command line of greeter: `python -m greeter.cli NAME...`."""

import sys

from greeter.core import Greeter
from greeter.text import styles


def main(argv=None):
    names = sys.argv[1:] if argv is None else argv
    greeter = Greeter(style=styles.shout)
    for name in names or ["world"]:
        print(greeter.hello(name))


if __name__ == "__main__":
    main()
