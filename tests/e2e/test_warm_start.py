"""The warm start: the real brevora, without WebDriver, under Xvfb and openbox. Unless BREVORA_NO_WARM switches it
off (as the harness does for every other test), a cold preview that closes normally leaves a warm instance behind;
later previews are handed to it. Each test has a runtime folder (and so an instance) of its own and ends its
instance."""

import os
import signal
import socket
import struct
import subprocess
import time
import zipfile
import zlib

import pytest
from harness.office_files import write_xlsx
from harness.processes import socket_peer_pid, visible_window, wait_for

TIMEOUT = 20


def solid_png(red, green, blue, size=64):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    rows = b"".join(b"\x00" + bytes([red, green, blue]) * size for _ in range(size))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def wait_until(condition, what, timeout=TIMEOUT):
    return wait_for(condition, timeout) or pytest.fail(f"{what} within {timeout} s")


class Warm:
    def __init__(self, programs, xdotool, tmp_path):
        self.programs = programs
        self.xdotool = xdotool
        self.runtime = tmp_path / "runtime"
        self.runtime.mkdir(mode=0o700)
        # A busy test machine may hold the instance up longer than the usual 50 ms; the warm path is what is tested.
        self.env = dict(os.environ, XDG_RUNTIME_DIR=str(self.runtime), BREVORA_WARM_LINGER_MS="120000",
                        BREVORA_WARM_ACCEPT_MS="5000")
        self.env.pop("BREVORA_NO_WARM", None)
        self.processes = []
        self.instance_pid = None

    @property
    def socket_path(self):
        display = self.env["DISPLAY"].replace(":", "%3A")
        return self.runtime / "brevora" / f"w+x{display}+b.socket"

    def start(self, *arguments, cwd, env=None):
        process = subprocess.Popen([self.programs.brevora, *map(str, arguments)], cwd=cwd, env=env or self.env,
                                   stderr=subprocess.PIPE)
        self.processes.append(process)
        return process

    def window_of(self, process):
        """The visible window whose _NET_WM_PID is the process's id."""
        return wait_until(lambda: visible_window(process.pid), f"no window of process {process.pid}")

    def close_with_escape(self, process):
        """Presses Escape in the process's window until the process has ended (the page may still be loading)."""
        window = self.window_of(process)
        deadline = time.monotonic() + TIMEOUT
        while process.poll() is None and time.monotonic() < deadline:
            subprocess.run(["xdotool", "key", "--window", window, "Escape"], check=False)
            subprocess.run(["xdotool", "windowactivate", window], check=False, capture_output=True)
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            try:
                process.wait(timeout=0.5)
            except subprocess.TimeoutExpired:
                pass
        assert process.poll() is not None, "Escape did not close the preview"
        return process.returncode

    def start_instance(self, folder):
        """A cold preview, closed normally, and the instance it leaves behind; returns the instance's pid."""
        cold = self.start("cold.md", cwd=folder)
        assert self.close_with_escape(cold) == 0
        self.instance_pid = wait_until(self.peer_pid, "no warm instance answered")
        # Give it the time to load its hidden page, as a user's pause between two previews would.
        time.sleep(1.5)
        return self.instance_pid

    def peer_pid(self):
        return socket_peer_pid(self.socket_path)

    def end(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        # Whichever instance listens in this test's runtime folder was started by this test, recorded or not.
        for pid in {self.instance_pid, self.peer_pid()} - {None}:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass


@pytest.fixture
def warm(programs, xdotool, tmp_path):
    state = Warm(programs, xdotool, tmp_path)
    yield state
    state.end()


@pytest.fixture
def folder(tmp_path):
    work = tmp_path / "work"
    work.mkdir()
    (work / "cold.md").write_text("# Cold\n", encoding="utf-8")
    (work / "red.png").write_bytes(solid_png(255, 0, 0))
    (work / "blue.png").write_bytes(solid_png(0, 0, 255))
    subprocess.run(["convert", "-size", "64x64", "xc:#00ff00", str(work / "green.tiff")], check=True)
    return work


def centre_colour(window):
    done = subprocess.run(["import", "-window", window, "-crop", "1x1+400+300", "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True)
    return done.stdout.strip().splitlines()[-1].split()[2]


def near(colour, red, green, blue):
    """Whether the "#RRGGBB" colour is within a JPEG's rounding of the one given."""
    values = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    return all(abs(value - wanted) <= 8 for value, wanted in zip(values, (red, green, blue)))


def child_processes(pid):
    with open(f"/proc/{pid}/task/{pid}/children", encoding="utf-8") as children:
        return children.read().split()


def test_later_previews_are_shown_by_the_warm_instance_as_a_cold_start_would(warm, folder, xdotool):
    instance = warm.start_instance(folder)

    # A relative path, resolved against the caller's working folder, not the instance's.
    first = warm.start("./red.png", cwd=folder)
    window = warm.window_of(first)
    assert child_processes(first.pid) == [], "the caller starts no web process of its own"
    assert xdotool("getwindowname", window) == "Brevora"
    assert "800x600" in xdotool("getwindowgeometry", window)
    wait_until(lambda: xdotool("getwindowfocus") == window, "the warm window did not take the focus")
    wait_until(lambda: centre_colour(window) == "#FF0000", "the red image was not shown")

    # A second request while the first window is open gets a window of its own, with a fresh page.
    second = warm.start("blue.png", cwd=folder)
    other = warm.window_of(second)
    assert other != window
    wait_until(lambda: centre_colour(other) == "#0000FF", "the blue image was not shown")
    assert warm.close_with_escape(second) == 0
    # A picture that the helper decodes comes from the instance's own address for the file, as in a cold start.
    decoded = warm.start("green.tiff", cwd=folder)
    decoded_window = warm.window_of(decoded)
    wait_until(lambda: near(centre_colour(decoded_window), 0, 255, 0), "the decoded green picture was not shown")
    assert warm.close_with_escape(decoded) == 0
    assert first.poll() is None or first.returncode == 0
    if first.poll() is None:
        assert warm.close_with_escape(first) == 0

    # A file that does not exist still opens its window, and the instance is the same process throughout.
    missing = warm.start("no-such-file.md", cwd=folder)
    warm.window_of(missing)
    assert warm.close_with_escape(missing) == 0
    assert warm.peer_pid() == instance


def test_large_answers_one_after_another_leave_the_instance_standing(warm, folder):
    # Answers this large were made in a script engine of the instance's own, which corrupted the heap the page's
    # replies share: the second sheet or listing through one instance crashed it.
    write_xlsx(os.path.join(folder, "rows.xlsx"), [("Rows", [[n, f"name {n}", n * 1.5] for n in range(3000)])])
    with zipfile.ZipFile(os.path.join(folder, "many.zip"), "w") as archive:
        for n in range(3000):
            archive.writestr(f"folder/entry-{n}.txt", "")
    instance = warm.start_instance(folder)
    for name in ("rows.xlsx", "many.zip", "rows.xlsx", "many.zip"):
        preview = warm.start(name, cwd=folder)
        warm.window_of(preview)
        time.sleep(1)
        assert warm.close_with_escape(preview) == 0
        assert warm.peer_pid() == instance


def test_a_preview_right_after_the_first_cold_one_waits_for_the_instance_it_left(warm, folder):
    cold = warm.start("cold.md", cwd=folder)
    assert warm.close_with_escape(cold) == 0
    # At once, with the usual 50 ms for an instance to answer: the one just started is still getting ready.
    at_once = dict(warm.env)
    del at_once["BREVORA_WARM_ACCEPT_MS"]
    burst = warm.start("red.png", cwd=folder, env=at_once)
    window = warm.window_of(burst)
    assert child_processes(burst.pid) == [], "the preview started cold beside the starting instance"
    wait_until(lambda: centre_colour(window) == "#FF0000", "the red image was not shown")
    assert warm.close_with_escape(burst) == 0


def test_a_video_plays_through_the_warm_instance(warm, folder):
    # The instance's web processes are sandboxed and see none of the user's files; the media element reads the video
    # from the disk itself, so its page comes from a context without the sandbox.
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:size=640x480:rate=25:duration=5",
                    "-c:v", "libx264", "-pix_fmt", "yuv420p", str(folder / "red.mp4")], check=True)
    warm.start_instance(folder)
    video = warm.start("red.mp4", cwd=folder)
    window = warm.window_of(video)
    assert child_processes(video.pid) == [], "the video was not handed to the instance"
    wait_until(lambda: near(centre_colour(window), 255, 0, 0), "the red video was not shown")
    assert warm.close_with_escape(video) == 0

    # A step from a picture's page (sandboxed) to the video leads to a page that can play it: green.tiff, red.mp4.
    picture = warm.start("green.tiff", cwd=folder)
    window = warm.window_of(picture)
    wait_until(lambda: near(centre_colour(window), 0, 255, 0), "the green picture was not shown")
    subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, capture_output=True)
    subprocess.run(["xdotool", "key", "alt+Right"], check=True)
    wait_until(lambda: near(centre_colour(window), 255, 0, 0), "the video stepped to was not shown")
    assert warm.close_with_escape(picture) == 0


def test_alt_arrows_step_through_the_folders_files_in_the_same_window(warm, folder):
    warm.start_instance(folder)
    # The folder in its order: blue.png, cold.md, green.tiff, red.png; a folder and a hidden file are passed over.
    (folder / "c-folder").mkdir()
    (folder / ".hidden.png").write_bytes(solid_png(255, 255, 255))
    shown = warm.start("blue.png", cwd=folder)
    window = warm.window_of(shown)
    wait_until(lambda: centre_colour(window) == "#0000FF", "the blue image was not shown")

    def step(key, colour, what):
        # Typed for real into the focused window: the page ignores keys sent to a window as synthetic events.
        subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True, capture_output=True)
        subprocess.run(["xdotool", "key", key], check=True)
        wait_until(lambda: colour(centre_colour(window)), what)

    step("alt+Right", lambda colour: colour not in ("#0000FF", "#00FF00"), "the Markdown file did not follow")
    # A picture the helper decodes comes from the stepped-to file's own start-up picture.
    step("alt+Right", lambda colour: near(colour, 0, 255, 0), "the decoded green picture did not follow")
    step("alt+Left", lambda colour: not near(colour, 0, 255, 0), "the step back did not happen")
    step("alt+Left", lambda colour: colour == "#0000FF", "the first file did not come back")
    assert warm.window_of(shown) == window
    assert warm.close_with_escape(shown) == 0


def test_a_killed_caller_closes_its_window_and_the_instance_stays(warm, folder):
    instance = warm.start_instance(folder)
    caller = warm.start("red.png", cwd=folder)
    window = warm.window_of(caller)
    caller.kill()
    caller.wait()

    def gone():
        return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, check=False).returncode != 0
    wait_until(gone, "the window of the killed caller stayed")
    assert warm.peer_pid() == instance


def test_malformed_and_oversized_requests_are_refused_and_harm_nothing(warm, folder):
    instance = warm.start_instance(folder)
    limit = 256 * 1024
    requests = [
        b"GET / HTTP/1.0\r\n\r\n",
        b"BRW1" + struct.pack("<I", 0xFFFFFFF0),
        b"BRW1" + struct.pack("<I", limit) + b"x" * 1024,
        b"BRW1" + struct.pack("<I", 5) + b"z\x00\x00\x00\x00",
        b"BRW1" + struct.pack("<I", 10),  # then silence
    ]
    for request in requests:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as rogue:
            rogue.settimeout(5)
            rogue.connect(str(warm.socket_path))
            rogue.sendall(request)
            try:
                reply = rogue.recv(1)
            except ConnectionResetError:  # closed with the rest of the request unread
                reply = b""
            except socket.timeout:
                pytest.fail(f"{request[:16]!r} was neither accepted nor refused")
            assert reply == b"", f"{request[:16]!r} was accepted"

    caller = warm.start("red.png", cwd=folder)
    warm.window_of(caller)
    assert warm.close_with_escape(caller) == 0
    assert warm.peer_pid() == instance


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to act as another user")
def test_another_user_is_turned_away(warm, folder, request):
    warm.start_instance(folder)
    # Open the way to the socket, so that only the instance's own check stands between the other user and it.
    opened = [warm.socket_path.parent, *warm.socket_path.parent.parents]
    modes = {folder: os.stat(folder).st_mode & 0o7777 for folder in opened}
    for folder in opened:
        os.chmod(folder, modes[folder] | 0o011)
    os.chmod(warm.socket_path, 0o666)
    request.addfinalizer(lambda: [os.chmod(folder, mode) for folder, mode in modes.items()])
    # A well-formed request with its working folder, sent as the given user; prints the instance's first reply.
    script = (
        "import os, socket, struct, sys\n"
        "uid = int(sys.argv[3])\n"
        "if uid != os.geteuid(): os.setgid(uid); os.setuid(uid)\n"
        "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM); s.settimeout(5)\n"
        "s.connect(sys.argv[1])\n"
        "body = b'd' + struct.pack('<I', len(sys.argv[2])) + sys.argv[2].encode()\n"
        "try:\n"
        "    socket.send_fds(s, [b'BRW1' + struct.pack('<I', len(body)) + body], [os.open('/', os.O_PATH)])\n"
        "    print(repr(s.recv(1)))\n"
        "except (BrokenPipeError, ConnectionResetError):\n"
        "    print(repr(b''))\n"
    )
    display_key = "w+x" + warm.env["DISPLAY"].replace(":", "%3A") + "+b"

    def first_reply(uid):
        done = subprocess.run(["python3", "-c", script, str(warm.socket_path), display_key, str(uid)],
                              capture_output=True, text=True, timeout=30, check=False)
        assert done.returncode == 0, done.stderr
        return done.stdout.strip()

    assert first_reply(os.geteuid()) == "b'A'", "the same request from the instance's own user is accepted"
    assert first_reply(65534) == "b''"


@pytest.mark.parametrize("off_switch, stays", [("1", False), ("yes", False), ("", True)],
                         ids=["set", "any value", "empty is unset"])
def test_the_off_switch_starts_cold_and_leaves_nothing_behind(warm, folder, off_switch, stays):
    warm.env["BREVORA_NO_WARM"] = off_switch
    cold = warm.start("cold.md", cwd=folder)
    assert warm.close_with_escape(cold) == 0
    if stays:
        warm.instance_pid = wait_until(warm.peer_pid, "no warm instance answered")
    else:
        time.sleep(1)
        assert not (warm.runtime / "brevora").exists()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_an_instance_out_of_descriptors_waits_instead_of_spinning(warm, folder):
    """Callers that cannot be accepted (the instance has no descriptor left) stay in the socket's backlog; the
    instance neither busies itself retrying nor stops serving once it has descriptors again."""
    instance = warm.start_instance(folder)
    open_now = len(os.listdir(f"/proc/{instance}/fd"))
    subprocess.run(["prlimit", f"--pid={instance}", f"--nofile={open_now + 1}:"], check=True)
    stalled = []
    try:
        for _ in range(6):
            rogue = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            rogue.connect(str(warm.socket_path))
            stalled.append(rogue)
        time.sleep(0.5)
        before = cpu_seconds(instance)
        time.sleep(2)
        # A loop that retried at once would take the whole two seconds of a processor.
        assert cpu_seconds(instance) - before < 0.5
    finally:
        for rogue in stalled:
            rogue.close()
        subprocess.run(["prlimit", f"--pid={instance}", "--nofile=1024:"], check=True)
    caller = warm.start("red.png", cwd=folder)
    warm.window_of(caller)
    assert warm.close_with_escape(caller) == 0
    assert warm.peer_pid() == instance


def autostart_command(programs):
    """The Exec line of the build's autostart entry, with the build's viewer in place of the installed one."""
    build = os.path.dirname(os.path.dirname(os.path.abspath(programs.brevora)))
    with open(os.path.join(build, "packaging", "brevora-warm-start.desktop"), encoding="utf-8") as entry:
        lines = entry.read().splitlines()
    assert "[Desktop Entry]" in lines and "Type=Application" in lines
    exec_line = next(line for line in lines if line.startswith("Exec="))
    command = exec_line.removeprefix("Exec=").split()
    assert os.path.basename(command[-1]) == "brevora-view" and os.path.isabs(command[-1])
    return [*command[:-1], os.path.join(os.path.dirname(programs.brevora), "brevora-view")]


@pytest.mark.parametrize("started_by", ["autostart", "preview"])
def test_only_the_instance_started_with_the_session_outlasts_its_idle_time(warm, folder, programs, started_by):
    """The login entry's instance takes the first preview of the session and stays however long it waits; the one a
    preview leaves behind ends after its idle time."""
    warm.env["BREVORA_WARM_LINGER_MS"] = "300"
    if started_by == "autostart":
        started = subprocess.Popen(autostart_command(programs), env=warm.env, stdin=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        warm.processes.append(started)
        warm.instance_pid = wait_until(lambda: warm.peer_pid() == started.pid and started.pid,
                                       "the autostart entry's instance did not listen")
        time.sleep(1.5)  # its hidden page loads, as at login
        first = warm.start("red.png", cwd=folder)
        warm.window_of(first)
        assert child_processes(first.pid) == [], "the session's first preview was not handed to the instance"
        assert warm.close_with_escape(first) == 0
    else:
        warm.start_instance(folder)
    time.sleep(2)  # several idle times
    assert (warm.peer_pid() == warm.instance_pid) == (started_by == "autostart")
