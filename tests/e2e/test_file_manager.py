"""The file managers' previewer on a private session bus: the real brevora-file-manager command and the real warm
instance, started by the bus as a file manager's first call starts it, under Xvfb and openbox. Each test has a bus,
a data folder and a runtime folder of its own, and ends the instance and the bus it started."""

import os
import re
import subprocess
import time

import pytest
from harness.processes import visible_window, wait_for

TIMEOUT = 20
NAME = "org.gnome.NautilusPreviewer"
PATH = "/org/gnome/NautilusPreviewer"
CURRENT = "org.gnome.NautilusPreviewer2"
SERVICE_FILE = os.path.join("dbus-1", "services", NAME + ".service")


def wait_until(condition, what, timeout=TIMEOUT):
    return wait_for(condition, timeout) or pytest.fail(f"{what} within {timeout} s")


class Bus:
    """A private session bus and its folders; wayland_socket: the bus and what it starts run on that compositor
    instead of the X display."""

    def __init__(self, programs, tmp_path, wayland_socket=None):
        self.command = os.path.join(os.path.dirname(programs.brevora), "brevora-file-manager")
        self.data = tmp_path / "data"
        runtime = tmp_path / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = dict(os.environ, XDG_DATA_HOME=str(self.data), XDG_RUNTIME_DIR=str(runtime),
                        BREVORA_WARM_LINGER_MS="120000")
        self.env.pop("BREVORA_NO_WARM", None)
        if wayland_socket:
            os.symlink(wayland_socket, os.path.join(runtime, "wayland-1"))
            self.env["WAYLAND_DISPLAY"] = "wayland-1"
            for variable in ("DISPLAY", "GDK_BACKEND"):
                self.env.pop(variable, None)
        # The bus reads its session services from $XDG_DATA_HOME/dbus-1/services, where the command writes.
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.daemon = daemon
        self.env["DBUS_SESSION_BUS_ADDRESS"] = daemon.stdout.readline().decode().strip()
        self.monitor = None

    def manage(self, action):
        return subprocess.run([self.command, action], env=self.env, capture_output=True, text=True, check=False)

    def gdbus(self, *arguments, check=True):
        done = subprocess.run(["gdbus", "call", "--session", *arguments], env=self.env, capture_output=True,
                              text=True, timeout=TIMEOUT, check=False)
        if check:
            assert done.returncode == 0, done.stderr
        return done

    def call(self, method, *arguments, interface=CURRENT):
        return self.gdbus("--dest", NAME, "--object-path", PATH, "--method", f"{interface}.{method}",
                          *map(str, arguments)).stdout.strip()

    def visible(self):
        answer = self.call("Get", CURRENT, "Visible", interface="org.freedesktop.DBus.Properties")
        return answer == "(<true>,)"

    def property(self, name):
        return self.call("Get", CURRENT, name, interface="org.freedesktop.DBus.Properties")

    def owner_pid(self):
        done = self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", NAME, check=False)
        found = re.search(r"uint32 (\d+)", done.stdout)
        return int(found.group(1)) if found else None

    def name_has_owner(self):
        done = self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", NAME)
        return done.stdout.strip() == "(true,)"

    def window(self):
        pid = self.owner_pid()
        return pid and visible_window(pid, self.env)

    def windows(self):
        """The instance's visible windows; None while xdotool cannot say (a window went as it looked)."""
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.owner_pid())], env=self.env,
                              capture_output=True, text=True, check=False)
        return done.stdout.split() if done.returncode == 0 or not done.stderr else None

    def watch_signals(self):
        log = open(os.path.join(str(self.data.parent), "signals.log"), "w+", encoding="utf-8")
        self.monitor = (subprocess.Popen(["gdbus", "monitor", "--session", "--dest", NAME], env=self.env,
                                         stdout=log, stderr=subprocess.DEVNULL), log)
        time.sleep(0.5)

    def signals(self):
        log = self.monitor[1]
        log.seek(0)
        return re.findall(r"SelectionEvent \(uint32 (\d+),\)", log.read())

    def end(self):
        pid = self.owner_pid()
        if self.monitor:
            self.monitor[0].kill()
            self.monitor[0].wait()
            self.monitor[1].close()
        if pid:
            os.kill(pid, 15)
            wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 10)
        self.daemon.kill()
        self.daemon.wait()


@pytest.fixture
def bus(programs, tmp_path):
    state = Bus(programs, tmp_path)
    yield state
    state.end()


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def test_enable_writes_only_the_service_file_and_disable_takes_it_back(bus):
    assert bus.manage("status").stdout.strip() == "disabled"
    assert bus.manage("enable").returncode == 0
    assert files_under(bus.data) == [SERVICE_FILE]
    assert bus.manage("status").stdout.strip() == "enabled"
    assert bus.manage("enable").returncode == 0, "enabling twice is harmless"
    assert bus.manage("disable").returncode == 0
    assert files_under(bus.data) == []
    assert bus.manage("disable").returncode == 0, "disabling what is not enabled is harmless"

    # Another previewer's service file is neither replaced nor removed.
    foreign = bus.data / SERVICE_FILE
    foreign.parent.mkdir(parents=True, exist_ok=True)
    foreign.write_text("[D-BUS Service]\nName=org.gnome.NautilusPreviewer\nExec=/usr/bin/other\n")
    for action in ("enable", "disable"):
        done = bus.manage(action)
        assert done.returncode == 1 and "another previewer" in done.stderr, action
    assert "/usr/bin/other" in foreign.read_text()


def test_a_running_instance_takes_the_name_on_enable_and_lets_it_go_on_disable(bus, programs):
    viewer = os.path.join(os.path.dirname(programs.brevora), "brevora-view")
    # The instance a cold preview leaves behind, started before the user enables anything.
    instance = subprocess.Popen([viewer], env=dict(bus.env, BREVORA_WARM_INSTANCE="1"), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    try:
        wait_until(lambda: os.path.isdir(os.path.join(bus.env["XDG_RUNTIME_DIR"], "brevora")), "no instance")
        time.sleep(1)
        assert not bus.name_has_owner(), "the name is taken only once the user enables it"
        assert bus.manage("enable").returncode == 0
        wait_until(bus.name_has_owner, "the running instance did not take the name on enable")
        assert bus.owner_pid() == instance.pid
        assert bus.manage("disable").returncode == 0
        wait_until(lambda: not bus.name_has_owner(), "the running instance kept the name after disable")
    finally:
        instance.terminate()
        instance.wait(timeout=TIMEOUT)


def test_the_bus_starts_the_instance_which_shows_toggles_and_closes_previews(bus, tmp_path, xdotool):
    (tmp_path / "notes.txt").write_text("one\ntwo\n")
    (tmp_path / "other.txt").write_text("three\n")
    notes, other = (f"file://{tmp_path}/{name}" for name in ("notes.txt", "other.txt"))
    # A window of the file manager's own to be transient for.
    parent = subprocess.Popen(["xmessage", "-name", "filemanager", "file manager"], env=bus.env)
    try:
        def parent_window():
            done = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "filemanager"],
                                  env=bus.env, capture_output=True, text=True, check=False)
            return done.stdout.split()[0] if done.stdout.split() else None
        parent_id = int(wait_until(parent_window, "no parent window"))
        assert bus.manage("enable").returncode == 0
        # Debian 12's file manager: three arguments, the first call starting the instance cold.
        bus.call("ShowFile", notes, f"x11:{parent_id:x}", "true")
        window = wait_until(bus.window, "the first ShowFile showed no window")
        instance = bus.owner_pid()
        assert bus.visible()
        assert bus.property("ParentHandle") == f"(<'x11:{parent_id:x}'>,)"
        assert f"window id # 0x{parent_id:x}" in subprocess.run(
            ["xprop", "-id", window, "WM_TRANSIENT_FOR"], env=bus.env, capture_output=True, text=True,
            check=True).stdout

        # Space again on the same file closes it; the current file manager's four-argument call shows it again.
        bus.call("ShowFile", notes, f"x11:{parent_id:x}", "true")
        wait_until(lambda: not bus.visible() and not bus.window(), "closeIfAlreadyShown did not close the preview")
        bus.call("ShowFile", notes, "", "true", "")
        shown = wait_until(bus.window, "the four-argument ShowFile showed no window")
        # Another file takes the place of the one shown, as the selection moves.
        bus.call("ShowFile", other, "", "false", "")
        def replaced():
            found = bus.windows()
            return found is not None and len(found) == 1 and found != [shown]
        wait_until(replaced, "the next file did not replace the shown one")
        bus.call("Close")
        wait_until(lambda: not bus.visible() and not bus.window(), "Close left the preview open")

        # Nemo's interface, with an X11 window id for a parent; the instance is the one the bus started first.
        bus.call("ShowFile", notes, str(parent_id), "false", interface=NAME)
        wait_until(bus.window, "Nemo's ShowFile showed no window")
        assert bus.owner_pid() == instance
        bus.call("Close", interface=NAME)
        wait_until(lambda: not bus.visible(), "Nemo's Close left the preview open")
    finally:
        parent.kill()
        parent.wait()


def test_arrow_keys_the_view_has_no_use_for_step_the_file_managers_selection(bus, tmp_path, xdotool):
    (tmp_path / "short.txt").write_text("a short file\n")
    (tmp_path / "long.txt").write_text("".join(f"line {n}\n" for n in range(2000)))
    assert bus.manage("enable").returncode == 0
    bus.watch_signals()

    # A short file scrolls nowhere: every arrow goes to the file manager, as a GtkDirectionType.
    bus.call("ShowFile", f"file://{tmp_path}/short.txt", "", "false", "")
    window = wait_until(bus.window, "no window")
    wait_until(lambda: xdotool("getwindowfocus") == window, "the preview did not take the focus")
    time.sleep(1)  # the page's first screen
    for key in ("Down", "Up", "Left", "Right"):
        xdotool("key", key)
    wait_until(lambda: bus.signals() == ["3", "2", "4", "5"], f"SelectionEvents were {bus.signals()}")

    # A long file scrolls down (no event) but has nothing above its first line.
    bus.call("ShowFile", f"file://{tmp_path}/long.txt", "", "false", "")
    window = wait_until(lambda: bus.window() != window and bus.window(), "the long file was not shown")
    wait_until(lambda: xdotool("getwindowfocus") == window, "the preview did not take the focus")
    time.sleep(1)
    xdotool("key", "Down")
    xdotool("key", "Up")
    xdotool("key", "Up")
    wait_until(lambda: len(bus.signals()) > 4, "no SelectionEvent for Up at the top")
    time.sleep(0.5)
    assert bus.signals()[4:] == ["2"], "Down scrolls the long file and Up first scrolls back to its top"
