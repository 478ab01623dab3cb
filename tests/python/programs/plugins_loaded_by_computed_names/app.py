from pkg.formats import format_text
from pkg.registry import load, load_relative, read_data
from pkg.styles import get_style

print(load("csv").read("a,b"))
print(load_relative("tsv").read("c\td"))
print(get_style("plain")().paint("text"))
print(format_text("upper", "shout"))
print(read_data())
