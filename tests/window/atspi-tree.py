#!/usr/bin/python3
# Reads an application's accessible tree over the AT-SPI bus, as a screen
# reader does, or presses one of its controls through the action interface.
#   atspi-tree.py PID dump            one JSON object a line for every node
#                                     that is visible: path, role, name,
#                                     description, sensitivity, actions,
#                                     parent path
#   atspi-tree.py PID act ROLE NAME [WITHIN]
#                                     does the first action of the first
#                                     visible node with that role and name
#                                     (inside a node named WITHIN, if given)
# Exits 2 when the application is not on the bus, 3 when no node matches.

import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    names = []
    for i in range(action.nActions):
        # The toolkit can count an action it then cannot name.
        try:
            names.append(action.getName(i))
        except Exception:
            names.append("")
    return names


def walk(node, path, parent, out):
    # Hidden parts (a closed popover, a page behind another) are not
    # reachable, and neither is anything inside them. (GTK marks only the
    # window itself as showing, so visible is what tells.)
    if path and not node.getState().contains(pyatspi.STATE_VISIBLE):
        return
    out.append({"path": path, "parent": parent, "role": node.getRoleName(), "name": node.name or "",
                "description": node.description or "",
                "sensitive": node.getState().contains(pyatspi.STATE_SENSITIVE),
                "actions": actions(node)})
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, path + [index], path, out)


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        return 2
    if sys.argv[2] == "dump":
        nodes = []
        walk(app, [], None, nodes)
        for node in nodes:
            print(json.dumps(node, ensure_ascii=False))
        return 0
    role, name = sys.argv[3], sys.argv[4]
    within = sys.argv[5] if len(sys.argv) > 5 else None
    nodes = []
    walk(app, [], None, nodes)
    names = {tuple(node["path"]): node["name"] for node in nodes}
    for node in nodes:
        inside = within is None or any(names.get(tuple(node["path"][:n])) == within
                                       for n in range(len(node["path"])))
        if node["role"] == role and node["name"] == name and node["actions"] and inside:
            target = app
            for index in node["path"]:
                target = target.getChildAtIndex(index)
            target.queryAction().doAction(0)
            return 0
    return 3


if __name__ == "__main__":
    sys.exit(main())
