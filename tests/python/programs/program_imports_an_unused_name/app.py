from pkg.models import Child
import pkg

print(pkg.greet())
