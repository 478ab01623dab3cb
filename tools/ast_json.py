"""CPython's own ast tree as the JSON that `vorn-syntax dump` writes, so the two can be diffed.

    python tools/ast_json.py FILE          CPython's tree of FILE, one JSON line
    vorn-syntax dump FILE | python tools/ast_json.py --normalise
                                           our tree with numbers as CPython holds them

The shape: every node is {"_type": class name, fields in ast order, then lineno, col_offset,
end_lineno, end_col_offset where the class has them}. Constant values are tagged objects:
{"str": s}, {"bytes": hex}, {"bool": b}, {"None": null}, {"Ellipsis": null}, and {"int": ...},
{"float": ...}, {"complex": ...} holding str() of the int, repr() of the float, and repr() of
the imaginary part. `vorn-syntax dump` writes numbers as written in the source ("0x_1F",
"1e3j"); normalise() evaluates that text the way CPython does, so that both sides compare
exactly. Output is compact and ASCII-only (json.dumps defaults), as vorn-syntax writes it.
"""

import ast
import json
import re
import sys

NUMBER_TAGS = ("int", "float", "complex")


def constant_value(value):
    if value is None:
        return {"None": None}
    if value is Ellipsis:
        return {"Ellipsis": None}
    if isinstance(value, bool):
        return {"bool": value}
    if isinstance(value, int):
        return {"int": str(value)}
    if isinstance(value, float):
        return {"float": repr(value)}
    if isinstance(value, complex):
        return {"complex": repr(value.imag)}
    if isinstance(value, str):
        return {"str": value}
    if isinstance(value, bytes):
        return {"bytes": value.hex()}
    raise TypeError(f"unexpected constant {value!r}")


def tree_to_json(node):
    """The JSON value (dicts and lists) of an ast node, list or field value."""
    if isinstance(node, list):
        return [tree_to_json(item) for item in node]
    if not isinstance(node, ast.AST):
        return node
    result = {"_type": type(node).__name__}
    for field in node._fields:
        value = getattr(node, field, None)
        if field == "value" and isinstance(node, (ast.Constant, ast.MatchSingleton)):
            result[field] = constant_value(value)
        else:
            result[field] = tree_to_json(value)
    for attribute in node._attributes:
        result[attribute] = getattr(node, attribute, None)
    return result


def source_to_json(source):
    """CPython's tree of `source` (bytes or str), as a JSON value."""
    return tree_to_json(ast.parse(source))


def number_value(tag, text):
    value = ast.literal_eval(text)
    if tag == "int":
        return str(value)
    if tag == "float":
        return repr(float(value))
    return repr(complex(value).imag)


def normalise(tree):
    """Our tree with every number written as CPython's side writes it."""
    if isinstance(tree, list):
        return [normalise(item) for item in tree]
    if not isinstance(tree, dict):
        return tree
    if len(tree) == 1:
        ((tag, text),) = tree.items()
        if tag in NUMBER_TAGS and isinstance(text, str):
            return {tag: number_value(tag, text)}
    return {key: normalise(value) for key, value in tree.items()}


def dumps(tree):
    return json.dumps(tree, separators=(",", ":"))


_NUMBER = re.compile(r'\{"(int|float|complex)":"([^"]*)"\}')


def normalise_text(line):
    """normalise() on the JSON text itself: the same result, without decoding the tree."""
    return _NUMBER.sub(lambda m: '{"%s":"%s"}' % (m[1], number_value(m[1], m[2])), line)


_string = json.encoder.encode_basestring_ascii
_LAYOUT = {}


def _layout(cls):
    """The fields of an ast class and whether it has positions, cached per class."""
    layout = _LAYOUT.get(cls)
    if layout is None:
        layout = ('{"_type":' + _string(cls.__name__), cls._fields, bool(cls._attributes))
        _LAYOUT[cls] = layout
    return layout


def tree_to_text(node):
    """dumps(tree_to_json(node)), written directly (several times faster)."""
    out = []
    _write(node, out)
    return "".join(out)


def _write(node, out):
    if isinstance(node, ast.AST):
        head, fields, has_positions = _layout(type(node))
        out.append(head)
        constant = isinstance(node, (ast.Constant, ast.MatchSingleton))
        for field in fields:
            out.append(',"%s":' % field)
            value = getattr(node, field, None)
            if constant and field == "value":
                out.append(dumps(constant_value(value)))
            else:
                _write(value, out)
        if has_positions:
            out.append(',"lineno":%d,"col_offset":%d,"end_lineno":%d,"end_col_offset":%d}'
                       % (node.lineno, node.col_offset, node.end_lineno, node.end_col_offset))
        else:
            out.append("}")
    elif isinstance(node, list):
        out.append("[")
        first = True
        for item in node:
            if not first:
                out.append(",")
            first = False
            _write(item, out)
        out.append("]")
    elif isinstance(node, str):
        out.append(_string(node))
    elif node is None:
        out.append("null")
    else:
        out.append(json.dumps(node))


def main(argv):
    if argv == ["--normalise"]:
        for line in sys.stdin:
            if line.strip():
                print(normalise_text(line.rstrip("\n")))
        return 0
    if len(argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[0], "rb") as f:
        print(tree_to_text(ast.parse(f.read())))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
