import pkg.ddl
import pkg.shapes
from pkg.event.base import dispatch
from pkg.event.meta import KINDS

print(dispatch("before_create"), dispatch("after_drop"), dispatch("on_alias"), sorted(KINDS))
