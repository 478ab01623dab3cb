from pkg.lines import span

print(span())
