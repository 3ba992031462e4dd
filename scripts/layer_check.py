#!/usr/bin/env python3
"""The arrows of the house, checked on every source file.

- The program's folders include one another only along the arrows below: app/ -> ui/ ->
  link/ -> platform/, never back, and sim/ only itself and the generated identity header
  (which the build checks too: the simulator's library sees no other folder).
- app/, ui/ and link/ include nothing but the C++ standard library and the project's own
  headers: no Qt, no POSIX or Linux header, directly or through any header of ours that
  they include, however deep.
- platform/ names nothing of the program (its name, vendor, ports variable or id).
- No files of platform/ include each other, directly or round a loop (x.h and x.cpp
  count as one).

Every file in the folders is read, whatever its extension; an include of a project
header that does not exist is an offence too. Prints each offence and exits 1.

  scripts/layer_check.py <source root>
"""

import functools
import os
import re
import sys

# Who may include whom, by the folder a file is in; the longest name that a path starts
# with decides.
ARROWS = {
    "app": {"app", "ui", "link", "platform"},
    "ui": {"ui", "link", "platform"},
    "link": {"link", "platform"},
    # The layer's four libraries (platform/CMakeLists.txt), each linking what it may
    # include and no more.
    "platform/system": {"platform/system"},
    "platform/serial": {"platform/serial", "platform/system"},
    "platform/edit": {"platform/edit", "platform/system"},
    "platform/window": {"platform/window", "platform/edit", "platform/serial", "platform/system"},
    "platform": {"platform"},
    # The simulated instrument stands apart from the program: of it, only the identity
    # header that the build generates from ui/version.cmake.
    "sim": {"sim", "ui/version.h"},
}
# Folders that may reach only the C++ standard library outside the project.
STANDARD_ONLY = {"app", "ui", "link"}
# Project headers that the build generates rather than the tree holding them.
GENERATED = {"ui/version.h"}

STANDARD = set("""
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
  concepts condition_variable coroutine deque exception execution filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers
  numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view strstream syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
  cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')


def folder_of(path):
    """The ARROWS key a project path falls under, the longest that fits, or None."""
    fits = [name for name in ARROWS if path == name or path.startswith(name + "/")]
    return max(fits, key=len) if fits else None


def allowed(source_folder, target):
    return any(target == arrow or target.startswith(arrow + "/") for arrow in ARROWS[source_folder])


@functools.lru_cache(maxsize=None)
def includes(root, path):
    """(line number, text, kind, name) of each include in a file; nothing for a binary."""
    try:
        with open(os.path.join(root, path), encoding="utf-8") as file:
            lines = file.readlines()
    except (UnicodeDecodeError, OSError):
        return []
    found = []
    for number, text in enumerate(lines, 1):
        match = INCLUDE.match(text)
        if match:
            found.append((number, text.strip(), match.group(1), match.group(2)))
    return tuple(found)


def is_own(name):
    return "/" in name and folder_of(name) is not None


def include_loops(root, files):
    """Each include that is part of a loop between files, a header and its source
    counting as one (x.h and x.cpp): a loop hides which of them comes first."""
    module = lambda path: os.path.splitext(path)[0]
    edges = {}  # module -> {module: [(file, line, text)]}
    for path in files:
        for number, text, kind, name in includes(root, path):
            if kind == '"' and is_own(name) and module(name) != module(path):
                edges.setdefault(module(path), {}).setdefault(module(name), []).append((path, number, text))
    # Tarjan's strongly connected components, without recursion.
    index, low, on_stack, stack, loops, counter = {}, {}, set(), [], [], [0]
    for start in list(edges):
        if start in index:
            continue
        work = [(start, iter(edges.get(start, {})))]
        index[start] = low[start] = counter[0]
        counter[0] += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter[0]
                    counter[0] += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(edges.get(child, {}))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.add(member)
                    if member == node:
                        break
                if len(component) > 1:
                    loops.append(component)
    offences = []
    for component in loops:
        names = ", ".join(sorted(component))
        for source in sorted(component):
            for target, sites in sorted(edges.get(source, {}).items()):
                if target in component:
                    offences += [f"{path}:{number}: {text}  (include loop between {names})"
                                 for path, number, text in sites]
    return offences


def check(root):
    offences = []
    files = []
    for folder in ARROWS:
        if "/" in folder:
            continue  # walked with its parent
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            sys.exit(f"layer_check: no {base}: not the source root")
        for directory, _, names in os.walk(base):
            files += [os.path.relpath(os.path.join(directory, name), root) for name in sorted(names)]

    def exists(name):
        return name in GENERATED or os.path.isfile(os.path.join(root, name))

    for path in sorted(files):
        source_folder = folder_of(path)
        for number, text, kind, name in includes(root, path):
            where = f"{path}:{number}: {text}"
            if kind == '"' and is_own(name):
                if not allowed(source_folder, name):
                    offences.append(f"{where}  ({source_folder}/ may not include {folder_of(name)}/)")
                elif not exists(name):
                    offences.append(f"{where}  (no such header of ours)")
                continue
            if source_folder in STANDARD_ONLY and not (kind == "<" and name in STANDARD):
                offences.append(f"{where}  (only the C++ standard library and our own headers here)")

    # The headers of ours that app/, ui/ and link/ reach, however deep, keep their rule.
    reached = {}
    queue = []
    for path in files:
        if folder_of(path) in STANDARD_ONLY:
            queue += [(name, path) for _, _, kind, name in includes(root, path) if kind == '"' and is_own(name)]
    while queue:
        header, via = queue.pop()
        if header in reached or folder_of(header) in STANDARD_ONLY or header in GENERATED:
            continue
        reached[header] = via
        for number, text, kind, name in includes(root, header):
            if kind == '"' and is_own(name):
                queue.append((name, via))
            elif not (kind == "<" and name in STANDARD):
                offences.append(f"{header}:{number}: {text}  (reached from {via})")

    # In the layer; above it the window and its echoing transcript know each other by
    # design (the transcript types through its owner).
    offences += include_loops(root, [path for path in files if path.startswith("platform/")])

    # The layer knows nothing of this program, in any case and any file.
    with open(os.path.join(root, "ui/version.cmake"), encoding="utf-8") as file:
        identity = re.findall(r'^set\(HALVEX_(?:COMPANY_NAME|PRODUCT_NAME|PORTS_VARIABLE|APP_ID) "(.*)"\)$',
                              file.read(), re.M)
    if len(identity) != 4:
        sys.exit(f"layer_check: expected the name, vendor, ports variable and id in ui/version.cmake: {identity}")
    for path in files:
        if not path.startswith("platform/"):
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8") as file:
                text = file.read().lower()
        except (UnicodeDecodeError, OSError):
            continue
        for word in identity:
            if word.lower() in text:
                offences.append(f"{path}: names the program: {word}")
    return offences


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: layer_check.py <source root>")
    offences = check(sys.argv[1])
    for offence in offences:
        print(offence)
    if offences:
        print(f"FAIL  {len(offences)} offence(s) against the arrows between the folders")
        sys.exit(1)
    print("ok    every include keeps to the arrows; app/, ui/ and link/ reach no Qt or system header;"
          " platform/ names nothing of the program")


if __name__ == "__main__":
    main()
