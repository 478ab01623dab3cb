from pkg import api

print(api.used())
print(api.Widget().render())
print(api.with_default())
print(api.decorated())
print(api.by_lambda())
print(api.outer())
print(api.dynamic())
