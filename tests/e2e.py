"""Helpers shared by the end-to-end tests: scratch folders and runs of the built programs.

Every test makes its own scratch folder, writes the files it needs, runs the real binary there and
compares whole outputs. Nothing here is shared state between tests.
"""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.environ.get("VT_BIN") or os.path.join(HERE, "..", "build", "bin")


def program(name):
    return os.path.join(BIN, name)


def clean_env(home, **extra):
    """A small, fixed environment: no VITRINE or DESCRIBE variables from outside, a HOME of the
    test's own (so $HOME/.config is empty), and PATH without the build folder."""
    env = {
        "HOME": home,
        "PATH": "/usr/bin:/bin",
        "LANG": "C.UTF-8",
        "TERM": "dumb",
    }
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


def run(name, args, cwd, env=None, stdin=b"", timeout=60):
    """Runs build/bin/<name> with args in cwd; stdout and stderr as bytes, never a terminal.
    stdin is bytes fed through a pipe, or an open file (such as os.devnull) read directly."""
    feed = {"input": stdin} if isinstance(stdin, bytes) else {"stdin": stdin}
    return subprocess.run([program(name)] + list(args), cwd=cwd, env=env, **feed,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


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
