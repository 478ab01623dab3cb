from pkg.cli import Command

print(Command("!").describe())
