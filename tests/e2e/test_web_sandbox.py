"""The warm instance's web processes, which parse every page a file becomes, run inside WebKit's sandbox: their own
mount, network and process namespaces, a system-call filter, and a file system without the user's home folder or
the previewed files' folder. (A cold start leaves it off: starting a web process in it costs about 20 ms on the way
to first content.)"""

import os

import pytest
from harness.processes import process_tree
from test_warm_start import Warm


def web_processes(pid):
    """The WebKitWebProcess descendants of pid (bubblewrap stands between them)."""
    found = []
    for member in process_tree(pid):
        try:
            with open(f"/proc/{member}/cmdline", "rb") as command:
                if command.read().split(b"\0")[0].endswith(b"/WebKitWebProcess"):
                    found.append(member)
        except OSError:
            pass
    return found


def status_fields(pid):
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        return dict(line.rstrip("\n").split(":\t", 1) for line in status if ":\t" in line)


@pytest.fixture
def sandboxed(programs, xdotool, tmp_path):
    """A warm instance, left by a cold preview in a folder of its own, and the web process of its waiting page."""
    files = tmp_path / "work"
    files.mkdir()
    (files / "cold.md").write_text("# Cold\n", encoding="utf-8")
    warm = Warm(programs, xdotool, tmp_path)
    try:
        instance = warm.start_instance(files)
        processes = web_processes(instance)
        assert processes, "no web process under the instance"
        yield instance, processes[0], files
    finally:
        warm.end()


def test_the_web_process_runs_in_namespaces_of_its_own(sandboxed):
    instance, web, _ = sandboxed
    for namespace in ("mnt", "net", "pid"):
        assert os.readlink(f"/proc/{web}/ns/{namespace}") != os.readlink(f"/proc/{instance}/ns/{namespace}"), namespace
    fields = status_fields(web)
    assert fields["Seccomp"] == "2"
    assert fields["NoNewPrivs"] == "1"


def test_the_web_process_sees_neither_the_home_folder_nor_the_files(sandboxed):
    _, web, files = sandboxed
    home = os.path.expanduser("~")
    assert os.listdir(home), "the home folder must hold something for this test to mean anything"
    inside = f"/proc/{web}/root"
    assert not os.path.exists(inside + home) or os.listdir(inside + home) == []
    assert not os.path.exists(inside + str(files))
    # What it does see is the system it runs on.
    assert os.path.exists(inside + "/usr/lib")


@pytest.mark.skipif(os.geteuid() == 0, reason="as root, bubblewrap makes no user namespace and the web process "
                    "keeps root's capabilities inside its namespaces")
def test_the_web_process_holds_no_capability(sandboxed):
    _, web, _ = sandboxed
    assert int(status_fields(web)["CapEff"], 16) == 0
