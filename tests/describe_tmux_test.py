"""describe's input line in a real terminal: tmux runs it, sends the keys and shows the screen."""
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import time
import unittest

import e2e

FIELD_COLUMN = 27  # counted from 1, as on the screen
FIELD_WIDTH = 52
# A row of the screen with its colours: the name part, the colour changes, the rest.
COLOURED_ROW = re.compile(r"^(.{%d})((?:\x1b\[[0-9;]*m)+)(.*)$" % (FIELD_COLUMN - 1))
HELLO = b"hello"


def md5_of(data):
    return hashlib.md5(data).hexdigest().encode()


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class InputLineTest(e2e.ScratchTestCase):
    CASES = [
        # (stored description, options, keys ("=" sends text), the field as shown, stored afterwards)
        (HELLO, [], ["Enter"], "hello", HELLO),
        (b"Gr\xfc\xdfe \x80 'x'", [], ["Enter"], "Grüße Ç 'x'", b"Gr\xfc\xdfe \x80 'x'"),
        (HELLO, [], ["Left"] * 5 + ["=J"] + ["Enter"], "hello", b"Jello"),
        (HELLO, [], ["Left"] * 5 + ["IC", "=X", "Enter"], "hello", b"Xhello"),
        (HELLO, [], ["C-y", "Enter"], "hello", HELLO),
        (HELLO, [], ["= world", "Escape"], "hello", b"hello world"),
        (None, [], ["=it's \u00fc", "Enter"], "", b'it"s \xfc'),
        (HELLO, ["-md5"], ["Enter"], md5_of(b"A").decode() + " hello", md5_of(b"A") + b" hello"),
    ]

    def case_folder(self, case, stored):
        """A folder of the case's own holding a.txt, with `stored` as its description."""
        root = os.path.join(self.root, "case%s" % case)
        folder = os.path.join(root, "work")
        os.makedirs(folder)
        with open(os.path.join(folder, "a.txt"), "wb") as f:
            f.write(b"A")
        with open(os.path.join(folder, "descript.ion"), "wb") as f:
            f.write(b'"a.txt" ' + stored + b"\r\n" if stored else b'"other.txt" x\r\n')
        return root, folder

    def run_field(self, case, stored, options, keys):
        """Runs describe on a.txt in a pane and folder of the case's own; returns the field as first
        shown, where the cursor stood then, the final screen, the descript.ion afterwards and the
        terminal settings before and after the run."""
        root, folder = self.case_folder(case, stored)
        state = os.path.join(root, "state")
        script = "stty -g > {0}.before; {1} {2} a.txt; echo $? > {0}.rc; stty -g > {0}.after; exec sleep 600".format(
            state, shlex.quote(e2e.program("describe")), " ".join(options))
        pane = e2e.TmuxTerminal(root, self.env(TERM="xterm"), columns=100, rows=20)
        try:
            pane.start("sh", "-c", script, cwd=folder)
            def drawn():
                return [row for row in pane.screen(colours=True) if row.startswith("a.txt") and COLOURED_ROW.match(row)]
            pane.wait_for(drawn, "the input line")
            time.sleep(0.2)
            field = drawn()[0]
            cursor = pane.cursor()
            pane.keys(*keys)
            pane.wait_for(lambda: os.path.exists(state + ".rc"), "the end of the run")
            pane.wait_for(lambda: os.path.exists(state + ".after"), "the terminal settings")
            pane.wait_for(lambda: not drawn(), "the input line wiped")
            with open(state + ".rc") as f:
                self.assertEqual(f.read().strip(), "0")
            with open(state + ".before") as before, open(state + ".after") as after:
                settings = before.read(), after.read()
            screen = pane.screen()
        finally:
            pane.stop()
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            descript = f.read()
        return field, cursor, screen, descript, settings

    def test_keys_in_the_input_line(self):
        for case, (stored, options, keys, shown, expected) in enumerate(self.CASES):
            with self.subTest(stored=stored, options=options, keys=keys):
                field, cursor, screen, descript, (before, after) = self.run_field(case, stored, options, keys)
                # Black on light grey from column 27, 52 cells wide.
                name, colours, rest = COLOURED_ROW.match(field).groups()
                self.assertEqual(name, "a.txt".ljust(FIELD_COLUMN - 1))
                self.assertEqual(set(re.findall(r"\d+", colours)), {"30", "47"})
                self.assertEqual(rest, shown.ljust(FIELD_WIDTH))
                self.assertEqual(cursor[0], FIELD_COLUMN + len(shown))
                entries = dict(line[1:].split(b'" ', 1) for line in descript.split(b"\r\n") if line)
                self.assertEqual(entries.get(b"a.txt"), expected)
                shown_after = [row for row in screen if row.startswith("a.txt")]
                nothing_stored = keys == ["C-y", "Enter"]
                self.assertEqual(shown_after, ["a.txt"] if nothing_stored else
                                 ["a.txt".ljust(FIELD_COLUMN - 1) + expected.decode("cp1252") + "-ok"])
                self.assertEqual(before, after)

    def test_get_shows_the_characters_without_line_end(self):
        root, folder = self.case_folder("get", b"Gr\xfc\xdfe \x80")
        pane = e2e.TmuxTerminal(root, self.env(TERM="xterm"), columns=100, rows=20)
        try:
            pane.start("sh", "-c", "{0} -get a.txt; echo '|'; exec sleep 600".format(shlex.quote(e2e.program("describe"))),
                       cwd=folder)
            pane.wait_for(lambda: "|" in pane.screen()[0], "the end of the run")
            self.assertEqual(pane.screen()[0], "Grüße €|")
        finally:
            pane.stop()


if __name__ == "__main__":
    unittest.main()
