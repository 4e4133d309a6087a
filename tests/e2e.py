"""Helpers shared by the end-to-end tests: scratch folders and runs of the built programs.

Every test makes its own scratch folder, writes the files it needs, runs the real binary there and
compares whole outputs. Nothing here is shared state between tests.
"""
import os
import pty
import stat
import subprocess
import tempfile
import time
import tty
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("VT_BIN") or os.path.join(HERE, "..", "build", "bin")


def program(name):
    return os.path.join(BIN, name)


def clean_env(home, **extra):
    """A small, fixed environment: no VITRINE or DESCRIBE variables from outside, a HOME of the
    test's own (so $HOME/.config is empty), and PATH without the build folder.

    The digest cache trusts a file only once the kernel has surely written back what a shared
    mapping wrote to it, which takes minutes; the tests pin that time to nothing, leaving the
    cache's two seconds of clock granularity (VITRINE_WRITEBACK_SECONDS=None keeps the kernel's)."""
    env = {
        "HOME": home,
        "PATH": "/usr/bin:/bin",
        "LANG": "C.UTF-8",
        "TERM": "dumb",
        "VITRINE_WRITEBACK_SECONDS": "0",
    }
    # A sanitizer build's options (its suppressions among them) reach the programs it runs.
    env.update({k: v for k, v in os.environ.items() if k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")})
    # A value of None leaves the variable out.
    env.update(extra)
    return {k: v for k, v in env.items() if v is not None}


def run(name, args, cwd, env=None, stdin=b"", timeout=60):
    """Runs build/bin/<name> with args in cwd; stdout and stderr as bytes, never a terminal.
    stdin is bytes fed through a pipe, or an open file (such as os.devnull) read directly."""
    feed = {"input": stdin} if isinstance(stdin, bytes) else {"stdin": stdin}
    return subprocess.run([program(name)] + list(args), cwd=cwd, env=env, **feed,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def tree_state(top):
    """Every entry below top, folders too, with its bytes, its times and its mode: what a run that
    must write nothing (a check, a dry run) leaves as it is."""
    state = {}
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            data = None
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    data = f.read()
            state[os.path.relpath(path, top)] = (data, st.st_mtime_ns, st.st_ctime_ns, st.st_mode)
    return state


NOBODY = 65534


def as_nobody(command):
    """The command run as the unprivileged user nobody (the tests run as root)."""
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + command


def descript_entries(data):
    """name -> description of every quoted line of a descript.ion (what describe writes), in file
    order."""
    result = {}
    for raw in data.split(b"\r\n")[:-1]:
        name, sep, description = raw[1:].partition(b'" ')
        assert raw.startswith(b'"') and sep, raw
        result[name] = description
    return result


def run_on_terminal(command, cwd, env, timeout=60):
    """Runs the command with its standard output on a terminal of its own (raw, so that nothing is
    translated), standard input empty; its exit code and all it wrote there."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    child = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave,
                             stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal is gone once the program has ended
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    return child.wait(timeout=timeout), out


class ScratchTestCase(unittest.TestCase):
    """A test case with a fresh scratch folder (self.dir) and a fresh HOME (self.home)."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="vt-e2e-")
        self.addCleanup(self._tmp.cleanup)
        self.root = self._tmp.name
        self.dir = os.path.join(self.root, "work")
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.dir)
        os.mkdir(self.home)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mtime=None):
        """Writes bytes (or str, as Latin-1) to a file of the scratch folder; mtime pins its date."""
        if isinstance(data, str):
            data = data.encode("latin-1")
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        if mtime is not None:
            os.utime(full, (mtime, mtime))
        return full

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def env(self, **extra):
        return clean_env(self.home, **extra)


class TmuxTerminal:
    """A tmux server of its own with one pane of columns x rows running a command: a real terminal
    for the programs, its screen and cursor read from outside."""

    def __init__(self, root, env, columns=80, rows=24, key_pause=0.0, blanks=False):
        self.socket = os.path.join(root, "tmux.sock")
        self.env = env
        self.root = root
        self.columns = columns
        self.rows = rows
        self.key_pause = key_pause
        self.blanks = blanks

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True, timeout=10).stdout

    def start(self, *command, cwd=None):
        """Runs the command (one shell text, or the words of a command) in the pane."""
        self.tmux("new-session", "-d", "-x", str(self.columns), "-y", str(self.rows), "-c", cwd or self.root,
                  *command)

    def stop(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)

    def screen(self, colours=False):
        """The rows of the pane; with colours as escape sequences. Trailing blanks are kept with
        colours, or always when the terminal was made with blanks."""
        args = ["capture-pane", "-p"] + (["-e"] if colours else []) + (["-N"] if colours or self.blanks else [])
        return self.tmux(*args).decode("utf-8").split("\n")

    def cursor(self):
        """The cursor's column and row, counted from 1."""
        x, y = self.tmux("display-message", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def bell(self):
        """True once a program in the pane has sounded the alert (the session runs detached)."""
        return self.tmux("display-message", "-p", "#{window_bell_flag}").strip() == b"1"

    def settings(self):
        """The pane's terminal settings, read from outside while the pane's program runs."""
        tty = self.tmux("display-message", "-p", "#{pane_tty}").decode().strip()
        return subprocess.run(["stty", "-a", "-F", tty], stdout=subprocess.PIPE, check=True,
                              timeout=10).stdout.decode()

    def keys(self, *keys):
        """Sends keys one at a time, so that Escape is never glued to what follows; "=" sends text."""
        for key in keys:
            if key.startswith("="):
                self.tmux("send-keys", "-l", key[1:])
            else:
                self.tmux("send-keys", key)
            if self.key_pause:
                time.sleep(self.key_pause)

    def wait_for(self, condition, what):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise AssertionError("timed out waiting for %s; screen:\n%s" % (what, "\n".join(self.screen())))

    def wait_for_text(self, text):
        self.wait_for(lambda: any(text in line for line in self.screen()), repr(text))
