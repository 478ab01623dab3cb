import pkg.tools
import pkg

print(pkg.name())
