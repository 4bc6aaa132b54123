"""Smallest tamblewick session: import the module and make an empty graph."""
import tamblewick

print("tamblewick", tamblewick.__version__)
g = tamblewick.KnowledgeGraph()
print(g.explain())
