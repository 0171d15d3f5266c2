#!/usr/bin/env python3
"""The include check against crossings planted into what the build recorded:
each row adds one object of a target that includes one header, and the check
must find the crossing (or, for a row that crosses nothing, stay quiet).
Reads the build's target list; needs nothing compiled.

    desk_include_check_test.py --source DIR --build DIR --targets desk_targets.json
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk_include_check  # noqa: E402

# name, the target whose object includes, the header, what the check says
# (None: nothing).
ROWS = [
    ("the command line library includes the program's own header",
     "desk_client_command_line", "desk_client/client.h",
     "desk_client_command_line includes desk_client/client.h, a header of desk_client,"),
    ("a test includes the temporary home without linking it",
     "pre_session_address_test", "tests/support/include/home/temp_home.h",
     "pre_session_address_test includes tests/support/include/home/temp_home.h, a header of test_support_home,"),
    ("a client library includes one it does not link",
     "desk_transport", "src/settings/include/settings_manager.h",
     "desk_transport includes src/settings/include/settings_manager.h, a header of desk_settings,"),
    ("a client library includes a layer above it",
     "desk_settings", "pre_session/controller/include/pre_session_controller.h",
     "desk_settings (src/settings) includes pre_session/controller/include/pre_session_controller.h from a layer above"),
    ("the widget skin includes the declarative skin",
     "desk_skin_qt", "pre_session/view/impls/qml/include/qml_page.h",
     "desk_skin_qt includes pre_session/view/impls/qml/include/qml_page.h, a header of desk_skin_qml,"),
    ("the widget skin includes the controller's private header",
     "desk_skin_qt", "pre_session/controller/state_messages.h",
     "desk_skin_qt includes pre_session/controller/state_messages.h, a header of desk_pre_session_controller,"),
    ("a plug-in library includes one that links it",
     "folder_wire", "vchan_plugins/folder_operations/include/read_reply.h",
     "folder_wire includes vchan_plugins/folder_operations/include/read_reply.h, a header of folder_operations,"),
    ("a plug-in library includes another's private header",
     "folder_operations", "vchan_plugins/folder_client_plugin/vchan_logger.h",
     "folder_operations includes vchan_plugins/folder_client_plugin/vchan_logger.h, a header of folder_plugin_core,"),
    ("the plug-in includes the client",
     "folder_plugin_core", "src/settings/include/settings_manager.h",
     "folder_plugin_core (the plug-in) includes src/settings/include/settings_manager.h of the client"),
    ("a test support library includes another it does not link",
     "test_support_home", "tests/support/include/log/log_capture.h",
     "test_support_home includes tests/support/include/log/log_capture.h, a header of test_support_log,"),
    ("a header no target lists in a folder that libraries share",
     "desk_client", "desk_client/unlisted.h",
     "desk_client/unlisted.h is in a folder that desk_client and desk_client_command_line and"
     " desk_client_run_options share"),
    # Crossing nothing.
    ("the program includes its own header", "desk_client", "desk_client/client.h", None),
    ("a test includes the temporary home it links",
     "pre_session_controller_test", "tests/support/include/home/temp_home.h", None),
    ("the declarative skin includes the widget skin it links",
     "desk_skin_qml", "common/view/impls/qt/include/view_qt.h", None),
    ("the plug-in's core includes its private header",
     "folder_plugin_core", "vchan_plugins/folder_client_plugin/vchan_logger.h", None),
    ("a test includes a helper its folder's tests share",
     "transport_reconnect_tests", "tests/transport/client_pump.h", None),
]


def planted(targets, source, target, header):
    """ninja -t deps text for one object of the target that includes the header."""
    home = os.path.relpath(targets[target]["SOURCE_DIR"], source)
    return ("%s/CMakeFiles/%s.dir/planted.cpp.o: #deps 1, deps mtime 1 (VALID)\n    %s\n\n"
            % (home, target, os.path.join(source, header)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--targets", required=True)
    args = parser.parse_args()
    source = os.path.realpath(args.source)
    with open(args.targets) as f:
        targets = json.load(f)
    failures = 0
    for name, target, header, expected in ROWS:
        if target not in targets:
            print("skipped: %s (no target %s in this build)" % (name, target))
            continue
        problems, _ = desk_include_check.check(targets, planted(targets, source, target, header), source, args.build)
        if expected is None:
            ok = not problems
        else:
            ok = any(p.startswith(expected) for p in problems)
        failures += not ok
        print("%s: %s" % ("ok" if ok else "FAIL", name))
        if not ok:
            print("  wanted: %s\n  found: %s" % (expected or "nothing", problems or "nothing"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
