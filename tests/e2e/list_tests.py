"""Prints every test of the given modules, one `module.Class.test_name` a line,
as `python3 -m unittest` would find them: each test_* method of each TestCase
class, its inherited ones included. Reads the files without importing them,
so it needs none of the environment the tests read when they run.

With --marked NAME first, prints only the tests decorated with @NAME."""

import ast
import sys
from pathlib import Path


def is_test_case(base, cases):
    if isinstance(base, ast.Attribute):  # unittest.TestCase
        return base.attr == "TestCase"
    return isinstance(base, ast.Name) and (base.id == "TestCase" or base.id in cases)


def decorated(function, mark):
    return mark is None or any(isinstance(d, ast.Name) and d.id == mark for d in function.decorator_list)


def tests_of(path, mark=None):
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
                if item.name not in methods and decorated(item, mark):
                    methods.append(item.name)
        cases[node.name] = methods
    # unittest runs a class's methods in name order; so does ctest's listing.
    return [f"{module}.{name}.{m}" for name, methods in cases.items() for m in sorted(methods)]


def main():
    args = sys.argv[1:]
    mark = None
    if args[:1] == ["--marked"]:
        mark, args = args[1], args[2:]
    for arg in args:
        for test in tests_of(Path(arg), mark):
            print(test)


if __name__ == "__main__":
    main()
