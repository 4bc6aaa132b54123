"""A first tamblewick session: load a small graph from DataFrames, narrow it
with the query chain and read the results back, then query it with Cypher, run
calculations and graph algorithms on it, save, load and export it."""
import os
import tempfile

import pandas as pd

import tamblewick
from tamblewick import KnowledgeGraph

print("tamblewick", tamblewick.__version__)

people = pd.DataFrame(
    {
        "person_id": [1, 2, 3, 4, 5],
        "name": ["Ada", "Brook", "Cyril", "Dana", "Emil"],
        "age": [36, 17, 52, 28, 44],
        "city": ["Oslo", "Bergen", "Oslo", "Tromsø", "Oslo"],
        "lat": [59.91, 60.39, 59.93, 69.65, 59.90],
        "lon": [10.75, 5.32, 10.72, 18.96, 10.80],
    }
)
companies = pd.DataFrame({"company_id": ["c1", "c2"], "name": ["Fjord Labs", "Northwind"]})
jobs = pd.DataFrame(
    {
        "person_id": [1, 3, 4, 5],
        "company_id": ["c1", "c1", "c2", "c2"],
        "since": [2015, 2019, 2021, 2012],
    }
)

g = KnowledgeGraph()
report = g.add_nodes(people, "Person", "person_id", "name")
print("loaded people:", report)
g.add_nodes(companies, "Company", "company_id", "name")
knows = pd.DataFrame({"a": [1, 1, 2, 3, 4], "b": [2, 3, 3, 5, 5]})
g.add_connections(
    jobs, "WORKS_AT", "Person", "person_id", "Company", "company_id", columns=["since"]
)
g.add_connections(knows, "KNOWS", "Person", "a", "Person", "b")
print("graph:", g.graph_info())
print("schema:\n" + g.get_schema())

# The fluent chain: every step returns a new graph object; `g` never changes.
adults_in_oslo = (
    g.type_filter("Person")
    .filter({"age": {">=": 18}, "city": "Oslo"})
    .sort("age", ascending=False)
)
print(adults_in_oslo.explain())
print("titles:", adults_in_oslo.get_titles())
print(adults_in_oslo.to_df())

# Indexes answer equality filters without a scan, with the same result.
g.create_index("Person", "city")
print("index:", g.index_stats("Person", "city"))
print("from Bergen:", g.type_filter("Person").filter({"city": "Bergen"}).get_ids())

# Spatial filters read coordinate properties.
near_oslo = g.type_filter("Person").near_point_km(59.91, 10.75, 5.0, "lat", "lon")
print("within 5 km of Oslo centre:", near_oslo.get_titles())

# Traversal adds a level: the reached nodes, grouped under the node they came from.
employers = g.type_filter("Person").filter({"city": "Oslo"}).traverse(
    "WORKS_AT", direction="outgoing"
)
print(employers.explain())
print("employers by person:", employers.get_titles())

print("one node:", g.get_node_by_id("Person", 3))
print("connections of Ada:", g.type_filter("Person").filter({"title": "Ada"}).get_connections())

# Cypher reads return rows as dicts; writes also return their counters.
print(
    "cypher:",
    g.cypher(
        "MATCH (p:Person)-[:WORKS_AT]->(c:Company) "
        "RETURN c.name AS company, count(p) AS staff, avg(p.age) AS mean_age ORDER BY company"
    ),
)
g.cypher("MATCH (p:Person) WHERE p.city = 'Oslo' SET p.region = 'East'")
print("cypher write:", g.last_mutation_stats)

# calculate works per parent group: here the mean age of each company's staff.
staff = g.type_filter("Company").traverse("WORKS_AT", direction="incoming")
print("mean age per company:", staff.calculate("mean(age)"))

# Algorithms look at the whole graph.
top = g.pagerank(top_k=3)
print("pagerank top 3:", [(row["title"], round(row["score"], 3)) for row in top])
communities = g.louvain_communities()["communities"]
print(
    "communities:",
    {number: [node["title"] for node in nodes] for number, nodes in communities.items()},
)
path = g.shortest_path("Person", 2, "Person", 4)
titles = [node["title"] for node in path["path"]]
print("shortest path Brook -> Dana:", titles, path["connections"])

# Save, load and export into a temporary directory.
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "people.twg")
    g.save(saved)
    again = tamblewick.load(saved)
    print("loaded again:", again.node_type_counts())
    again.export(os.path.join(folder, "people.graphml"))
    print("exported:", sorted(os.listdir(folder)))
print("as D3 JSON:", len(g.export_string("d3")), "characters")
