"""Command line of greeter: `python -m greeter.cli NAME...`."""

import sys

from greeter.core import Greeter, farewell
from greeter.text import styles


def main(argv=None):
    names = sys.argv[1:] if argv is None else argv
    greeter = Greeter(style=styles.shout)
    for name in names or ["world"]:
        print(greeter.hello(name))


def debug_dump():
    # Never called: removed by shaking.
    print(farewell("debug"))


if __name__ == "__main__":
    main()
