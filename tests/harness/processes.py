"""Waiting for processes and finding them: their trees, the one behind a socket, their windows."""

import os
import socket
import struct
import subprocess
import time


def wait_for(condition, timeout, interval=0.02):
    """The first true value that condition() returns within timeout seconds, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    return None


def process_tree(pid):
    """pid and its descendants; children of every thread count (WebKit starts its processes from several)."""
    tree = [pid]
    for member in tree:
        try:
            tasks = os.listdir(f"/proc/{member}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{member}/task/{task}/children", encoding="utf-8") as children:
                    tree.extend(int(child) for child in children.read().split() if int(child) not in tree)
            except OSError:
                pass
    return tree


def socket_peer_pid(path):
    """The process id of whoever listens on the Unix socket at path (its peer credentials), or None. The
    credentials name the process that listened last: a cold start that claimed the socket for the instance it
    started, until that instance has taken it over, and then None, since the cold start has ended."""
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            probe.connect(str(path))
            credentials = probe.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
            pid = struct.unpack("3i", credentials)[0]
    except OSError:
        return None
    return pid if os.path.exists(f"/proc/{pid}") else None


def visible_window(pid, env=None):
    """The id of a visible window whose _NET_WM_PID is pid, or None (xdotool on env's display)."""
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env, capture_output=True,
                          text=True, check=False)
    found = done.stdout.split()
    return found[0] if found else None
