from pkg.shapes import Meta

print(sorted(Meta.registry), Meta.registry["square"]().sides())
