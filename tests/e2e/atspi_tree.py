"""Prints, as JSON, the accessibility tree of the application with the given
process id: role, name, state, screen extents and shortcut of every node.
Runs under an interpreter that has GObject introspection with Atspi."""

import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The page's own content is not the menu's business, and its tree is large.
STOP_AT = {"document web"}


def describe(node, depth=0):
    role = node.get_role_name()
    states = node.get_state_set()
    out = {
        "role": role,
        "name": node.get_name() or "",
        "showing": states.contains(Atspi.StateType.SHOWING),
        "sensitive": states.contains(Atspi.StateType.SENSITIVE),
        "children": [],
    }
    # Asking a node that is not a component for its extents makes the
    # application log a warning, so ask only the ones that are.
    if node.get_component_iface() is not None:
        e = node.get_extents(Atspi.CoordType.SCREEN)
        out["extents"] = [e.x, e.y, e.width, e.height]
    action = node.get_action_iface()
    if action is not None and action.get_n_actions() > 0:
        out["keys"] = action.get_key_binding(0) or ""
    if role not in STOP_AT and depth < 30:
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is not None:
                out["children"].append(describe(child, depth + 1))
    return out


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + float(sys.argv[2] if len(sys.argv) > 2 else 20)
    while True:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                json.dump(describe(app), sys.stdout)
                return 0
        if time.monotonic() > deadline:
            print("no accessible application with pid %d" % pid, file=sys.stderr)
            return 1
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
