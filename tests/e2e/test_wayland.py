"""Brevora as a native Wayland client, under sway's headless back-end (no X display in its environment): a cold
preview, its keys and its close on focus loss, and the warm instance of that Wayland display. wtype types the keys,
grim takes the pictures and swaymsg reads and changes the compositor's state. Each test has a compositor, a runtime
folder and so an instance of its own, and ends them."""

import json
import os
import shutil
import subprocess
import tempfile
import time

import pytest
from harness.processes import socket_peer_pid, wait_for
from test_file_manager import Bus
from test_warm_start import solid_png

TIMEOUT = 20
TOOLS = ("sway", "swaymsg", "wtype", "grim", "convert")


def wait_until(condition, what, timeout=TIMEOUT):
    return wait_for(condition, timeout) or pytest.fail(f"{what} within {timeout} s")


class Sway:
    """A headless sway with one 1280x1024 output. sway refuses to run as root, so under root it runs as nobody in
    a folder of its own; Brevora reaches its socket through a link in Brevora's runtime folder, under the usual
    name."""

    def __init__(self, root):
        self.root = root
        self.folder = os.path.join(root, "sway")
        os.mkdir(self.folder, 0o700)
        config = os.path.join(root, "config")
        with open(config, "w", encoding="utf-8") as out:
            out.write("output HEADLESS-1 resolution 1280x1024\nfocus_on_window_activation focus\n")
        os.chmod(config, 0o644)
        prefix = []
        if os.geteuid() == 0:
            os.chmod(root, 0o755)
            os.chown(self.folder, 65534, 65534)
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        env = {"PATH": "/usr/bin:/bin", "HOME": self.folder, "XDG_RUNTIME_DIR": self.folder,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               "WLR_HEADLESS_OUTPUTS": "1"}
        self.process = subprocess.Popen([*prefix, "sway", "-c", config], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.socket = os.path.join(self.folder, "wayland-1")
        wait_until(lambda: os.path.exists(self.socket) and self.ipc(), "sway did not come up")
        # A headless seat has no keyboard, and a window no keyboard focus to gain or lose: a virtual keyboard that
        # stays for the whole test gives it one, as a desktop's keyboard does.
        self.keyboard = subprocess.Popen(["wtype", "-s", "3600000"], env=self.tool_env())

    def ipc(self):
        found = [name for name in os.listdir(self.folder) if name.startswith("sway-ipc.")]
        return os.path.join(self.folder, found[0]) if found else None

    def tool_env(self):
        return dict(os.environ, WAYLAND_DISPLAY=self.socket, SWAYSOCK=self.ipc())

    def run(self, *command):
        return subprocess.run(command, env=self.tool_env(), capture_output=True, text=True, timeout=TIMEOUT,
                              check=True).stdout

    def windows(self):
        """The views on screen: [{pid, app_id, shell, focused}]."""
        found = []

        def walk(node):
            if node.get("pid"):
                found.append({key: node.get(key) for key in ("pid", "app_id", "shell", "focused", "visible")})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.run("swaymsg", "-r", "-t", "get_tree")))
        return found

    def window_of(self, pid):
        return wait_until(lambda: next((w for w in self.windows() if w["pid"] == pid and w["visible"]), None),
                          f"no window of process {pid}")

    def centre_colour(self):
        shot = os.path.join(self.root, "shot.png")
        self.run("grim", shot)
        done = subprocess.run(["convert", shot, "-crop", "1x1+640+512", "-depth", "8", "txt:-"], capture_output=True,
                              text=True, check=True)
        return done.stdout.strip().splitlines()[-1].split()[2]

    def end(self):
        self.keyboard.kill()
        self.keyboard.wait()
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@pytest.fixture
def sway():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        pytest.fail(f"{', '.join(missing)} not found; scripts/install-deps installs them")
    # Short paths: the instance's socket is named after the display, and a socket's path has room for 107 bytes.
    root = tempfile.mkdtemp(prefix="bw")
    compositor = Sway(root)
    yield compositor
    compositor.end()
    shutil.rmtree(root, ignore_errors=True)


def test_cold_and_warm_previews_on_wayland_take_keys_and_close_on_focus_loss(sway, programs, tmp_path):
    runtime = tempfile.mkdtemp(prefix="br")
    os.symlink(sway.socket, os.path.join(runtime, "wayland-1"))
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="wayland-1", BREVORA_WARM_LINGER_MS="120000",
               BREVORA_WARM_ACCEPT_MS="5000")
    for variable in ("DISPLAY", "BREVORA_NO_WARM", "GDK_BACKEND"):
        env.pop(variable, None)
    (tmp_path / "a-red.png").write_bytes(solid_png(255, 0, 0, size=256))
    (tmp_path / "b-blue.png").write_bytes(solid_png(0, 0, 255, size=256))
    instance_socket = os.path.join(runtime, "brevora", "wwayland-1+x+b.socket")
    started = []

    def start(name):
        process = subprocess.Popen([programs.brevora, name], cwd=tmp_path, env=env)
        started.append(process)
        return process

    def escape():
        # sway 1.7 reads a virtual keyboard's keys with its own keymap, where the first key wtype assigns (code 1)
        # is Escape too; later ones would not be what they say, so the keys sent here are Escape alone.
        sway.run("wtype", "-k", "Escape")

    try:
        cold = start("a-red.png")
        window = sway.window_of(cold.pid)
        assert (window["app_id"], window["shell"]) == ("brevora", "xdg_shell"), "not a native Wayland window"
        wait_until(lambda: sway.window_of(cold.pid)["focused"], "the cold window did not take the keyboard")
        wait_until(lambda: sway.centre_colour() == "#FF0000", "the red image was not shown")
        escape()
        assert cold.wait(timeout=TIMEOUT) == 0

        # The instance of this Wayland display, under the display's name, shows the next previews.
        instance = wait_until(lambda: socket_peer_pid(instance_socket), "no warm instance for wayland-1")
        time.sleep(1.5)
        for closing in ("focus loss", "Escape"):
            warm = start("b-blue.png")
            assert sway.window_of(instance)["app_id"] == "brevora", closing
            wait_until(lambda: sway.window_of(instance)["focused"], "the warm window did not take the keyboard")
            wait_until(lambda: sway.centre_colour() == "#0000FF", "the warm window showed no blue image")
            if closing == "Escape":
                escape()
            else:
                # Another workspace takes the focus away: the preview closes as on X11.
                sway.run("swaymsg", "workspace", "2")
            wait_until(lambda: warm.poll() is not None, f"{closing} did not close the warm preview")
            assert warm.returncode == 0, closing
            sway.run("swaymsg", "workspace", "1")
        assert socket_peer_pid(instance_socket) == instance, "one instance served both"
    finally:
        for process in started:
            if process.poll() is None:
                process.kill()
                process.wait()
        pid = socket_peer_pid(instance_socket)
        if pid:
            os.kill(pid, 15)
            wait_for(lambda: not os.path.exists(f"/proc/{pid}"), 10)
        shutil.rmtree(runtime, ignore_errors=True)


def test_the_file_managers_previewer_shows_a_native_window_for_a_wayland_parent(sway, programs, tmp_path):
    bus = Bus(programs, tmp_path, wayland_socket=sway.socket)
    (tmp_path / "notes.txt").write_text("one\n")
    try:
        assert bus.manage("enable").returncode == 0
        # A handle that its compositor never exported: the window opens on its own, as without a parent.
        bus.call("ShowFile", f"file://{tmp_path}/notes.txt", "wayland:not-exported", "false", "")
        instance = wait_until(bus.owner_pid, "the bus started no instance")
        window = sway.window_of(instance)
        assert (window["app_id"], window["shell"]) == ("brevora", "xdg_shell")
        assert bus.visible()
        assert bus.property("ParentHandle") == "(<'wayland:not-exported'>,)"
        bus.call("Close")
        wait_until(lambda: not bus.visible() and not any(w["pid"] == instance for w in sway.windows()),
                   "Close left the Wayland preview open")
    finally:
        bus.end()
