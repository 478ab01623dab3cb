import sys

import pkg

print(pkg.REGISTRY["x"](), sys.modules["pkg.alias"] is pkg.handlers)
