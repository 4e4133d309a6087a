"""Names on the console: a file or folder name that holds terminal control reaches a terminal
only as harmless text, on every console line that names one."""
import os
import pty
import subprocess
import tty
import unittest

import e2e

# The escape sequence that sets a terminal's title, and what a terminal is shown in its place.
NAME = "d\x1b]0;PWNED\x07x"
SHOWN = b"d?]0;PWNED?x"
CONFIG = b"[vitrine]\r\noutput=index.html\r\n"


def on_terminal(command, cwd, env):
    """Runs the command with standard output and standard error on one terminal; all it wrote there."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    child = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                             start_new_session=True)
    os.close(slave)
    out = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    child.wait(timeout=60)
    return out


class NamesOnTheConsoleTest(e2e.ScratchTestCase):
    def folder(self, files):
        """A folder of its own under the scratch folder, open to the second user, holding `files`."""
        top = os.path.join(self.dir, str(len(os.listdir(self.dir))))
        for name, data in files.items():
            full = os.path.join(top, name)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(data)
        for folder, _, names in os.walk(top):
            os.chmod(folder, 0o777)
            for name in names:
                os.chmod(os.path.join(folder, name), 0o666)
        # A subfolder's configuration is read only when no one but its owner may change it.
        for name in files:
            if name.endswith("/vitrine.ini"):
                os.chmod(os.path.join(top, name), 0o644)
        return top

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run as another user")
    def test_every_line_that_names_a_file_shows_its_control_bytes_harmlessly(self):
        """The call sites, by the line each case makes: vitrine's TreeFolderReport::Listed, the
        checksum lists' notes, TreeFolderReport::Failed, main's configuration line, its line of a
        folder argument, its lines of a configuration not found, ReadConfiguration's fatal error,
        its configuration and ignore file problems, the tree's notes on a subfolder's files,
        ConsoleFolderReport::NoChecksum alone and in a tree, ConsoleFolderReport::LeftAsItIs,
        AloneFolderReport::EntryListed (the progress line) and ::Failed, the starter
        configuration's line; describe's name column, its line of a file not stored and of a mask
        without a file."""
        os.chmod(self.root, 0o755)
        os.chmod(self.dir, 0o777)
        vitrine, describe = e2e.program("vitrine"), e2e.program("describe")
        nobody = e2e.as_nobody
        unreadable = {"vitrine.ini": CONFIG, NAME: b"secret", "open.txt": b"open"}
        in_name = {NAME + "/vitrine.ini": CONFIG}
        # (what, files, command, folder run in, a piece of the line, the file made unreadable)
        cases = [
            ("tree folder line", {"vitrine.ini": CONFIG, NAME + "/a.txt": b"a"}, [vitrine, "-Tree"], ".",
             SHOWN + b"/index.html: 1 from", NAME),
            ("tree checksum list line", {"vitrine.ini": CONFIG, NAME + "/a.txt": b"a"},
             [vitrine, "-Tree", "-md5sum"], ".", SHOWN + b"/md5sums.md5: ", NAME),
            ("tree error line", {"vitrine.ini": CONFIG, NAME + "/vitrine.ini": CONFIG + b"TextAtEnd0=INCLUDE=gone.txt\r\n"},
             [vitrine, "-Tree"], ".", b"ERROR: " + SHOWN + b"/: ", NAME),
            ("configuration line", in_name, [vitrine], NAME, SHOWN + b"/vitrine.ini\n", None),
            ("folder argument line", {"vitrine.ini": CONFIG, NAME: b"x"}, [vitrine, NAME], ".",
             b"vitrine: " + SHOWN + b": not a folder", None),
            ("configuration not found lines", {NAME + "/a.txt": b"a"}, [vitrine], NAME,
             SHOWN + b" writes a commented vitrine.ini", None),
            ("unreadable configuration", in_name, nobody([vitrine]), NAME,
             SHOWN + b"/vitrine.ini: INI file cannot be read", NAME + "/vitrine.ini"),
            ("configuration problem line", {NAME + "/vitrine.ini": CONFIG + b"Titel=x\r\n"}, [vitrine], NAME,
             SHOWN + b"/vitrine.ini:3: unknown key Titel", None),
            ("ignore file line", {NAME + "/vitrine.ini": CONFIG, NAME + "/.vitrineignore": b"a/b\n"}, [vitrine], NAME,
             SHOWN + b"/.vitrineignore:1: a/b: a mask with a folder part", None),
            ("tree note on an ignore file", {"vitrine.ini": CONFIG, NAME + "/.vitrineignore": b"x\n"},
             [vitrine, "-Tree"], ".", b"Note: " + SHOWN + b"/.vitrineignore may be written by other users", None),
            ("no checksum line", unreadable, nobody([vitrine, "-NoCache"]), ".",
             SHOWN + b": no checksum, Permission denied", NAME),
            ("tree no checksum line", {"vitrine.ini": CONFIG, "sub/" + NAME: b"secret"},
             nobody([vitrine, "-Tree", "-NoCache"]), ".", b"sub/" + SHOWN + b": no checksum, Permission denied",
             "sub/" + NAME),
            ("left as it is line", {"vitrine.ini": CONFIG, NAME + "/index.html": b"<p>mine</p>"}, [vitrine, "-Tree"],
             ".", SHOWN + b"/index.html: not written by vitrine, left as it is", None),
            ("progress line", {"vitrine.ini": CONFIG, NAME: b"x"}, [vitrine], ".", b"Adding: " + SHOWN, None),
            ("include file line", {"vitrine.ini": CONFIG + b"TextAtEnd0=INCLUDE=" + NAME.encode() + b"\r\n"},
             [vitrine], ".", b"Include file " + SHOWN + b" not found!", None),
            ("starter configuration line", {NAME + "/a.txt": b"a"}, [vitrine, "--init"], NAME,
             SHOWN + b"/vitrine.ini (change its values", None),
            ("describe's name column", {NAME: b"x"}, [describe, "-batch", NAME], ".", SHOWN + b" ", None),
            ("describe's line of a file not stored", unreadable,
             nobody([describe, "-md5", "-batch", "-NoCache", NAME]), ".",
             b"describe: cannot store the description of " + SHOWN + b": no checksum", NAME),
            ("describe's mask without a file", {"a.txt": b"a"}, [describe, "-batch", "a.txt", NAME + "*"], ".",
             SHOWN + b"*: no matching files found", None),
        ]
        for what, files, command, where, expected, locked in cases:
            top = self.folder(files)
            if locked is not None:
                os.chmod(os.path.join(top, locked), 0)
            out = on_terminal(command, os.path.join(top, where), self.env())
            with self.subTest(what):
                self.assertIn(expected, out)
                self.assertNotIn(b"\x1b]0;", out)
                self.assertNotIn(b"\x07x", out)

    def test_redirected_output_keeps_the_name_as_it_is(self):
        top = self.folder({"vitrine.ini": CONFIG, NAME + "/a.txt": b"a"})
        result = e2e.run("vitrine", ["-Tree"], top, env=self.env())
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(NAME.encode() + b"/index.html: 1 from", result.stdout)


if __name__ == "__main__":
    unittest.main()
