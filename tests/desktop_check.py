"""The AT-SPI side of desktop_check.sh, with the system's pyatspi.

role NAME         prints the role of the program's control named NAME.
labels ROLE       prints each of the program's controls of ROLE as its name, a colon and
                  the names of the labels that point at it.
listen FILE       writes each text change and caret move of the program's controls to
                  FILE, one a line: type|control name|offset|text; "listening" first.
where NAME        prints the screen centre of the program's control named NAME.
word NAME WORD    prints the screen centre of WORD in the text of the control NAME.
"""
import os
import sys

import pyatspi

# The application's name on the bus: the program's file name, as the window reports it.
PROGRAM = os.environ.get("HALVEX_PROGRAM_NAME", "")


def listen(path):
    out = open(path, "a", buffering=1)

    def heard(event):
        try:
            name = event.source.name
        except Exception:  # the control went away
            return
        text = event.any_data if isinstance(event.any_data, str) else ""
        out.write("%s|%s|%d|%r\n" % (event.type, name, event.detail1, text))

    for kind in ("object:text-changed:insert", "object:text-changed:delete", "object:text-caret-moved"):
        pyatspi.Registry.registerEventListener(heard, kind)
    out.write("listening\n")
    pyatspi.Registry.start()


def control(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            found = pyatspi.findDescendant(app, lambda node: node is not None and node.name == name)
            if found is not None:
                return found
    sys.exit("no control named %r in %s" % (name, PROGRAM))


def centre(x, y, width, height):
    print(x + width // 2, y + height // 2)


def where(name):
    extents = control(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    centre(extents.x, extents.y, extents.width, extents.height)


def word(name, text):
    shown = control(name).queryText()
    offset = shown.getText(0, -1).find(text)
    if offset < 0:
        sys.exit("%r not in %s" % (text, name))
    x, y, width, height = shown.getCharacterExtents(offset + len(text) // 2, pyatspi.DESKTOP_COORDS)
    centre(x, y, width, height)


def role(name):
    print(control(name).getRoleName())


def labels(role_name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == PROGRAM:
            for found in pyatspi.findAllDescendants(app, lambda node: node is not None and node.getRoleName() == role_name):
                names = [relation.getTarget(i).name
                         for relation in found.getRelationSet()
                         if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
                         for i in range(relation.getNTargets())]
                print("%s: %s" % (found.name, " ".join(names)))


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    {"listen": listen, "where": where, "word": word, "role": role, "labels": labels}[command](*arguments)
