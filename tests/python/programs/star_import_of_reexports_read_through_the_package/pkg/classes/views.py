def subgraph_view(graph):
    return f"view of {graph.name}"


def unused_view():
    return "unused"
