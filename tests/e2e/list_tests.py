"""Prints every test of the given modules, one `module.Class.test_name` a line,
as `python3 -m unittest` would find them: each test_* method of each TestCase
class, its inherited ones included. Reads the files without importing them,
so it needs none of the environment the tests read when they run."""

import ast
import sys
from pathlib import Path


def is_test_case(base, cases):
    if isinstance(base, ast.Attribute):  # unittest.TestCase
        return base.attr == "TestCase"
    return isinstance(base, ast.Name) and (base.id == "TestCase" or base.id in cases)


def tests_of(path):
    module = path.stem
    cases = {}  # class name -> its test methods, inherited ones first
    for node in ast.parse(path.read_text(), str(path)).body:
        if not isinstance(node, ast.ClassDef) or not any(is_test_case(b, cases) for b in node.bases):
            continue
        methods = []
        for base in node.bases:
            if isinstance(base, ast.Name):
                methods += [m for m in cases.get(base.id, []) if m not in methods]
        for item in node.body:
            if isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test"):
                if item.name not in methods:
                    methods.append(item.name)
        cases[node.name] = methods
    # unittest runs a class's methods in name order; so does ctest's listing.
    return [f"{module}.{name}.{m}" for name, methods in cases.items() for m in sorted(methods)]


def main():
    for arg in sys.argv[1:]:
        for test in tests_of(Path(arg)):
            print(test)


if __name__ == "__main__":
    main()
