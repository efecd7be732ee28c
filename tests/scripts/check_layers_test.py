#!/usr/bin/env python3
# scripts/check-layers on small source trees with and without faults: what it names, and that it
# passes a sound tree. Prints each mismatch and exits 1 when there is any.
import os
import subprocess
import sys
import tempfile

script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")

def cpp(defines, calls=(), includes=()):
    text = "".join(f'#include "{i}"\n' for i in includes)
    text += "namespace korvelan {\n"
    for name in defines:
        body = " ".join(f"{c}();" for c in calls)
        text += f"void {name}() {{ {body} }}\n"
    return text + "}\n"

# Each case: files (path under src/ -> text), then the lines the check must print (in any order);
# none: the tree is sound.
cases = {
    "calls around three files of a folder": (
        {"helpers/a.cpp": cpp(["fa"], ["fb"]), "helpers/b.cpp": cpp(["fb"], ["fc"]),
         "helpers/c.cpp": cpp(["fc"], ["fa"])},
        ["calls in a circle in helpers/: a.cpp (calls fb) -> b.cpp (calls fc) -> c.cpp (calls fa) -> a.cpp"]),
    "calls both ways between two files": (
        {"input/a.cpp": cpp(["fa"], ["fb"]), "input/b.cpp": cpp(["fb"], ["fa"])},
        ["calls in a circle in input/: a.cpp (calls fb) -> b.cpp (calls fa) -> a.cpp"]),
    "a circle of four beside a file outside it": (
        {"scan/a.cpp": cpp(["fa"], ["fb", "fe"]), "scan/b.cpp": cpp(["fb"], ["fc"]),
         "scan/c.cpp": cpp(["fc"], ["fd"]), "scan/d.cpp": cpp(["fd"], ["fa"]), "scan/e.cpp": cpp(["fe"])},
        ["calls in a circle in scan/: a.cpp (calls fb) -> b.cpp (calls fc) -> c.cpp (calls fd) -> d.cpp (calls fa) "
         "-> a.cpp"]),
    "calls in one direction only": (
        {"helpers/a.cpp": cpp(["fa"], ["fb"]), "helpers/b.cpp": cpp(["fb"], ["fc"]), "helpers/c.cpp": cpp(["fc"])},
        []),
    "calls that cross folders are the includes' business": (
        {"helpers/a.cpp": cpp(["fa"], ["fb"]), "input/b.cpp": cpp(["fb"], ["fa"])},
        []),
    "an include of a higher folder": (
        {"core/a.h": "#pragma once\n#include \"driver/b.h\"\n", "driver/b.h": "#pragma once\n"},
        ["core/a.h: includes driver/b.h from a higher folder"]),
    "includes in a circle": (
        {"core/a.h": "#pragma once\n#include \"core/b.h\"\n", "core/b.h": "#pragma once\n#include \"core/a.h\"\n"},
        ["circle: core/a.h -> core/b.h -> core/a.h"]),
}

failures = 0
for what, (files, expected) in cases.items():
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(src, path), "w", encoding="utf-8") as out:
                out.write(text)
        run = subprocess.run([sys.executable, script, src], capture_output=True, text=True)
        printed = sorted(line for line in run.stdout.splitlines() if line)
        if printed != sorted(expected) or run.returncode != (1 if expected else 0):
            failures += 1
            print(f"{what}: status {run.returncode}, printed {printed}, expected {sorted(expected)}")
sys.exit(1 if failures else 0)
