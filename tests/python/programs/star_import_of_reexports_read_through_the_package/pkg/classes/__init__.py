from .views import subgraph_view
from .graph import Graph
