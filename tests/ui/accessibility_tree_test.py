#!/usr/bin/python3
"""The program as a screen reader meets it: its accessibility tree read through AT-SPI.

The real program runs on a real X server (Xvfb) in a network namespace of its own that makes it
"connected", on a session bus of this test's own (dbus-run-session), with Qt's AT-SPI bridge on.
Every window it shows (the main window, the add dialog in both modes, the advanced options, the
settings on both tabs) must have a name, and so must every control that can take the focus; the
progress bar must follow a real conversion with its value. Nothing may be left running after.

Exits 77 (skipped) with a message where AT-SPI, the namespace or the display cannot be had.

    accessibility_tree_test.py --program build/brelox --close build/tests/x11_close_window \
        --engine /usr/bin/ffmpeg
"""

import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TITLE = "Brelox video converter"
PR_SET_CHILD_SUBREAPER = 36

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message, flush=True)


def step(message):
    print(f"{time.strftime('%H:%M:%S')} {message}", flush=True)


class OutOfTime(Exception):
    pass


def out_of_time(signum, frame):
    raise OutOfTime()


def skip(message):
    print("SKIP: " + message, flush=True)
    sys.exit(SKIP)


def wait_for(condition, seconds=30.0, step=0.1):
    """condition()'s first true answer within the deadline, else None."""
    end = time.monotonic() + seconds
    while True:
        try:
            answer = condition()
        except Exception:  # the tree changes under the walk while windows come and go
            answer = None
        if answer:
            return answer
        if time.monotonic() >= end:
            return None
        time.sleep(step)


# --- the outer process: display, session bus, and what is left afterwards -------------------


def network_namespace(connected=True):
    """The command prefix of a network namespace with a default route (see program_test.cpp)."""
    prefix = ["/usr/bin/unshare", "-n" if os.getuid() == 0 else "-rn", "--"]
    if connected:
        prefix += ["/bin/sh", "-ec",
                   "ip link add brelox0 type dummy 2>/dev/null ||"
                   " { ip link add brelox0 type veth peer name brelox1;"
                   " ip link set brelox1 up; }\n"
                   "ip link set brelox0 up\n"
                   "ip address add 192.0.2.2/24 dev brelox0\n"
                   "ip route add default via 192.0.2.1 dev brelox0\n"
                   "exec \"$@\"", "in-namespace"]
    return prefix


def children_left(keep):
    """Children of this process other than `keep`; reaps those that have ended."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    left = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in keep:
            continue
        try:
            with open(f"/proc/{name}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{name}/cmdline", "rb") as cmdline:
                command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if int(fields[1]) == os.getpid() and fields[0] != "Z":
            left.append(f"{name} {command}")
    return left


def outer(arguments):
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed (tools/install-deps installs it)")
    for tool in ("dbus-run-session", "Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (tools/install-deps installs it)")
    if subprocess.run(network_namespace() + ["/bin/true"], stderr=subprocess.DEVNULL).returncode:
        skip("this machine does not let the test make a network namespace")

    # Whatever the program or the buses leave behind comes to this process, where it is seen.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    if not number.strip():
        xvfb.kill()
        skip("Xvfb did not start")
    environment = dict(os.environ, DISPLAY=":" + number.decode().strip())
    environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
    status = 1
    try:
        inner = subprocess.run(["dbus-run-session", "--", sys.executable, __file__, "--inner"]
                               + sys.argv[1:], env=environment, timeout=600)
        status = inner.returncode
        left = wait_for(lambda: not children_left({xvfb.pid}), seconds=15)
        if not left:
            fail("left running: " + "; ".join(children_left({xvfb.pid})))
            for line in children_left({xvfb.pid}):
                os.kill(int(line.split()[0]), signal.SIGKILL)
    finally:
        xvfb.terminate()
        xvfb.wait()
        os.close(read_end)
    if failures and status in (0, SKIP):
        status = 1
    return status


# --- the inner process, on the test's own session bus ---------------------------------------


class Program:
    """The real program, as the user starts it, on the display and session bus of the test."""

    def __init__(self, arguments, home, files):
        os.makedirs(os.path.join(home, "runtime"), mode=0o700, exist_ok=True)
        environment = dict(os.environ,
                           HOME=home,
                           XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_DATA_HOME=os.path.join(home, "data"),
                           XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                           QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen(network_namespace() + [arguments.program] + files,
                                        env=environment)
        self.close_tool = arguments.close

    def close(self):
        windows = xdotool("search", "--onlyvisible", "--pid", str(self.process.pid)).split()
        for window in windows:
            if xdotool("getwindowname", window).strip() == TITLE:
                subprocess.run([self.close_tool, window])
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True).stdout


def key(*keys):
    xdotool("key", "--delay", "50", *keys)


def focus(pid, title):
    """Gives the keyboard to the program's window titled `title`: there is no window manager
    here to give it to the window that comes to the front."""
    for window in xdotool("search", "--onlyvisible", "--pid", str(pid)).split():
        if xdotool("getwindowname", window).strip() == title:
            xdotool("windowfocus", "--sync", window)
            return


def walk(accessible):
    yield accessible
    for index in range(accessible.childCount):
        child = accessible.getChildAtIndex(index)
        if child is not None:
            yield from walk(child)


def application(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window(app, name):
    """The showing top-level window of `app` named `name`."""
    for index in range(app.childCount):
        child = app.getChildAtIndex(index)
        if child is not None and child.name == name and showing(child):
            return child
    return None


def showing(accessible):
    import pyatspi
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def describe(accessible):
    return f"{accessible.getRoleName()} {accessible.name!r}"


def find(root, role_name, name=None):
    for accessible in walk(root):
        if accessible.getRoleName() == role_name and (name is None or accessible.name == name):
            return accessible
    return None


def check_names(top, what):
    """`top` is named, and so is every control in it that can take the focus."""
    import pyatspi
    if not top.name:
        fail(f"{what}: the window has no accessible name")
    for accessible in walk(top):
        if accessible.getState().contains(pyatspi.STATE_FOCUSABLE) and not accessible.name:
            parent = accessible.parent
            fail(f"{what}: a focusable {accessible.getRoleName()} has no name"
                 f" (in {describe(parent) if parent else 'nothing'})")


def click(accessible):
    import pyatspi
    x, y, width, height = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))
    xdotool("click", "1")


def open_dialog(app, title, action):
    action()
    dialog = wait_for(lambda: window(app, title))
    if dialog is None:
        fail(f"no window named {title!r} appeared")
    return dialog


def close_dialog(app, pid, title):
    focus(pid, title)
    key("Escape")
    if not wait_for(lambda: window(app, title) is None, seconds=10):
        fail(f"Escape did not close {title!r}")


def from_list_menu(pid, table, downs):
    """Picks the entry `downs` places down the task list's context menu, opened from the keyboard
    on the first row. A popup menu is no child of the application in Qt's tree, so the keys find
    the entry: with the row selected, the entries before "Settings..." are "Add File...",
    "Add URL..." and "Delete"."""
    def windows():
        return len(xdotool("search", "--onlyvisible", "--pid", str(pid)).split())

    focus(pid, TITLE)
    click(table.queryTable().getAccessibleAt(0, 0))
    before = windows()
    key("shift+F10")
    # The menu has no accessible to wait for, but a window of its own.
    if not wait_for(lambda: windows() > before, seconds=10):
        fail("Shift+F10 opened no menu")
    key(*["Down"] * downs, "Return")


def check_table(main):
    table = find(main, "table")
    if table is None:
        fail("the main window has no table")
        return
    if table.name != "Task list, 1 task":
        fail(f"the task list is named {table.name!r}, not 'Task list, 1 task'")
    interface = table.queryTable()
    if interface.nRows != 1 or interface.nColumns != 4:
        fail(f"the table has {interface.nRows} rows and {interface.nColumns} columns")
        return
    headers = [interface.getColumnHeader(column).name for column in range(4)]
    if headers != ["File Name", "Status", "Type", "Target Format"]:
        fail(f"column headers {headers}")
    cell = interface.getAccessibleAt(0, 1)
    if cell is None or not cell.name or cell.description != "Status, row 1":
        fail(f"the status cell reads {describe(cell) if cell else None},"
             f" described {cell.description if cell else None!r}")
    else:
        at = cell.getIndexInParent()
        position = (interface.getRowAtIndex(at), interface.getColumnAtIndex(at))
        if position != (0, 1):
            fail(f"the status cell says it lies at row, column {position}")


def check_progress(main, pid):
    """Follows the bar through the conversion that F5 starts; returns the values seen."""
    bar = find(main, "progress bar")
    if bar is None:
        fail("the main window has no progress bar")
        return
    if bar.name != "Progress":
        fail(f"the progress bar is named {bar.name!r}")
    value = bar.queryValue()
    if (value.minimumValue, value.maximumValue) != (0.0, 100.0):
        fail(f"the bar runs from {value.minimumValue} to {value.maximumValue}")
    # A screen reader learns of the bar's progress from its events, as from Qt's own bar.
    import pyatspi
    from gi.repository import GLib
    events = []

    def heard(event):
        if event.source is not None and event.source.getRoleName() == "progress bar":
            events.append(event.type)

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-value")
    focus(pid, TITLE)
    key("F5")
    seen = []
    descriptions = set()
    end = time.monotonic() + 120
    while time.monotonic() < end:
        current = value.currentValue
        description = bar.description
        if not seen or seen[-1] != current:
            seen.append(current)
            step(f"{current} {description}")
        descriptions.add((current, description))
        if current >= 100:
            break
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.02)
    pyatspi.Registry.deregisterEventListener(heard, "object:property-change:accessible-value")
    print(f"bar values seen: {seen}; {len(events)} value events", flush=True)
    if not events:
        fail("the bar sent no value-change event")
    if not seen or seen[-1] != 100:
        fail(f"the bar did not reach 100: {seen}")
    if not any(0 < v < 100 for v in seen):
        fail(f"the bar showed no value between 0 and 100: {seen}")
    if seen != sorted(seen):
        fail(f"the bar went backwards: {seen}")
    if not any(d.startswith("clip.mp4:Encoding:") and d.endswith("%") for _, d in descriptions):
        fail(f"the bar never described the encoding: {sorted(d for _, d in descriptions)}")


def inner(arguments):
    import pyatspi
    try:
        pyatspi.Registry.getDesktop(0).childCount
    except Exception as error:  # no registry on this bus
        skip(f"AT-SPI does not start here: {error}")

    home = tempfile.mkdtemp(prefix="brelox-atspi-")
    clip = os.path.join(home, "clip.avi")
    made = subprocess.run([arguments.engine, "-v", "error", "-y", "-f", "lavfi", "-i",
                           "testsrc=size=320x240:rate=25:duration=240", "-c:v", "mpeg4", clip])
    if made.returncode != 0:
        fail("FFmpeg could not make the clip")
        return 1
    program = Program(arguments, home, [clip])
    pid = program.process.pid
    # Well within the time ctest gives, so that the program is closed and the buses end.
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(200)
    try:
        app = wait_for(lambda: application(pyatspi, pid), seconds=60)
        if app is None:
            fail("the program never appeared on the accessibility bus")
            return 1
        # Names and values are read from the program at each look, never from a cache.
        from gi.repository import Atspi
        app.set_cache_mask(Atspi.Cache.NONE)
        # Started with a file, the program opens the add dialog with it.
        add = wait_for(lambda: window(app, "Add File"), seconds=60)
        if add is None:
            fail("no 'Add File' dialog")
            return 1
        step("the add dialog")
        check_names(add, "Add File")
        edit = find(add, "text", "The path of file:")
        if edit is None:
            fail("the input field is not named by its label")

        step("the advanced options")
        advanced = open_dialog(app, "Advanced Setting",
                               lambda: click(find(add, "push button", "Advanced")))
        if advanced is not None:
            check_names(advanced, "Advanced Setting")
            close_dialog(app, pid, "Advanced Setting")

        step("OK adds the task")
        click(find(add, "push button", "OK"))
        if not wait_for(lambda: window(app, "Add File") is None, seconds=10):
            fail("OK did not add the task")
        main = wait_for(lambda: window(app, TITLE))
        if main is None:
            fail("no main window")
            return 1
        step("the main window")
        check_names(main, "main window")
        check_table(main)
        table = find(main, "table")

        step("the add dialog in its URL mode")
        add_url = open_dialog(app, "Add URL", lambda: from_list_menu(pid, table, 2))
        if add_url is not None:
            check_names(add_url, "Add URL")
            close_dialog(app, pid, "Add URL")

        step("the settings")
        settings = open_dialog(app, "Settings", lambda: from_list_menu(pid, table, 4))
        if settings is not None:
            check_names(settings, "Settings (Directory)")
            proxy_tab = find(settings, "page tab", "Proxy")
            if proxy_tab is None:
                fail("the settings have no 'Proxy' tab")
            else:
                click(proxy_tab)
                if not wait_for(lambda: find(settings, "check box", "Use proxy")
                                and showing(find(settings, "check box", "Use proxy"))):
                    fail("the proxy page did not show")
                check_names(settings, "Settings (Proxy)")
            close_dialog(app, pid, "Settings")

        step("a conversion")
        check_progress(main, pid)
    except OutOfTime:
        fail("out of time")
    finally:
        signal.alarm(0)
        status = program.close()
        if status != 0:
            fail(f"the program ended with {status} after its window was closed")
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inner", action="store_true")
    parser.add_argument("--program", required=True)
    parser.add_argument("--close", required=True)
    parser.add_argument("--engine", required=True)
    arguments = parser.parse_args()
    status = inner(arguments) if arguments.inner else outer(arguments)
    if status == 0:
        print("PASS", flush=True)
    sys.exit(status)


if __name__ == "__main__":
    main()
