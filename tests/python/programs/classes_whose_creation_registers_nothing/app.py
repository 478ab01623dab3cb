from pkg import models

print(models.Used.label, models.Used.count, models.Registered.registry, sorted(models.REGISTRY), models.Shape.made_by)
