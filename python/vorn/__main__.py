"""``python -m vorn``: the command line of vorn."""

import sys

from vorn.cli import main

sys.exit(main())
