from pkg.registry import HANDLERS
import pkg

print(HANDLERS["auto"]())
