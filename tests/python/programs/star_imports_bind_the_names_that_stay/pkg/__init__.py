from .tools import *
from .shapes import *
from .catalog import *
