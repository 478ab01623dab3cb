import pkg as p


class Graph:
    def __init__(self, name):
        self.name = name

    def subgraph(self):
        return p.subgraph_view(self)
