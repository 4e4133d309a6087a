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


def on_terminal(stored):
    """A stored description as the terminal shows it: its characters (UTF-8, or code page 1252 when
    the bytes are no UTF-8, the closing 0x04 0xC2 of a multi-line entry aside), a control character
    or a byte that is no part of a character as "?"."""
    try:
        stored.removesuffix(b"\x04\xc2").decode("utf-8")
        text = stored.decode("utf-8", errors="replace")
    except UnicodeDecodeError:
        text = stored.decode("cp1252")
    return "".join("?" if c < " " or c == "\x7f" or c == "\ufffd" else c for c in text)


def without_data(stored):
    """A stored description without other programs' data: what follows a Ctrl-D and an ID byte,
    except the 0x04 0xC2 that ends a multi-line entry."""
    return re.sub(rb"\x04(?!\xc2$).*", b"", stored, flags=re.S)


def md5_of(data):
    return hashlib.md5(data).hexdigest().encode()


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class InputLineTest(e2e.ScratchTestCase):
    CASES = [
        # (stored description, options, keys ("=" sends text), the field as shown, stored afterwards,
        # whether the bell sounded)
        (HELLO, [], ["Enter"], "hello", HELLO, False),
        (b"Gr\xfc\xdfe \x80 'x'", [], ["Enter"], "Grüße € 'x'", b"Gr\xfc\xdfe \x80 'x'", False),
        (HELLO, [], ["Left"] * 5 + ["=J"] + ["Enter"], "hello", b"Jello", False),
        (HELLO, [], ["Left"] * 5 + ["IC", "=X", "Enter"], "hello", b"Xhello", True),
        (HELLO, [], ["C-y", "Enter"], "hello", HELLO, False),
        (HELLO, [], ["= world", "Escape"], "hello", b"hello world", False),
        # A file of ASCII alone takes UTF-8 with the first character beyond it.
        (None, [], ["=it's \u00fc", "Enter"], "", 'it"s \u00fc'.encode(), False),
        (HELLO, ["-md5"], ["Enter"], md5_of(b"A").decode() + " hello", md5_of(b"A") + b" hello", False),
        # Another file manager's multi-line entry, accepted as it is, stays as it was.
        (b"line one\\nline two\x04\xc2", [], ["Enter"], "line one\\nline two??",
         b"line one\\nline two\x04\xc2", False),
        # In a file of code page 1252 every character of it is stored as its byte; CJK has none and
        # rings the bell.
        (b"\xe9", [], ["BSpace", "=\u00c6r\u00f8 na\u00efve \u2013 \u20ac5 \u201cq\u201d", "Enter"], "\u00e9",
         b"\xc6r\xf8 na\xefve \x96 \x805 \x93q\x94", False),
        (b"caf\xe9", [], ["=\u20ac\u00f8\u2013", "=\u65e5\u672c", "=!", "Enter"], "caf\u00e9",
         b"caf\xe9\x80\xf8\x96!", True),
        # A description longer than the field: an edit behind its 80th character is kept, and the
        # rest of it with the edit.
        (b"L" * 90, [], ["BSpace", "Enter"], "L" * 90, b"L" * 89, False),
        (b"L" * 90, [], ["Enter"], "L" * 90, b"L" * 90, False),
        # Other programs' data is never in the field, and stays after the text, edited or not.
        (b"Desc C\x04Aother", [], ["Enter"], "Desc C", b"Desc C\x04Aother", False),
        (b"Desc C\x04Aother", [], ["=!", "Enter"], "Desc C", b"Desc C!\x04Aother", False),
        # Far beyond the 255 bytes of a bounded text: one key keeps every other byte.
        (b"L" * 398 + b"M", [], ["BSpace", "Enter"], "L" * 398 + "M", b"L" * 398, False),
        (b"L" * 398 + b"M", [], ["=N", "Enter"], "L" * 398 + "M", b"L" * 398 + b"N", False),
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
        shown, where the cursor stood then, the final screen, the descript.ion afterwards, the
        terminal settings before and after the run and whether the bell sounded."""
        root, folder = self.case_folder(case, stored)
        state = os.path.join(root, "state")
        script = "stty -g > {0}.before; {1} {2} a.txt; echo $? > {0}.rc; stty -g > {0}.after; exec sleep 600".format(
            state, shlex.quote(e2e.program("describe")), " ".join(options))
        # Wide enough for the whole description on one row.
        columns = max(130, len(stored or b"") + 40)
        pane = e2e.TmuxTerminal(root, self.env(TERM="xterm"), columns=columns, rows=20)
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
            bell = pane.bell()
        finally:
            pane.stop()
        with open(os.path.join(folder, "descript.ion"), "rb") as f:
            descript = f.read()
        return field, cursor, screen, descript, settings, bell

    def test_keys_in_the_input_line(self):
        for case, (stored, options, keys, shown, expected, rang) in enumerate(self.CASES):
            with self.subTest(stored=stored, options=options, keys=keys):
                field, cursor, screen, descript, (before, after), bell = self.run_field(case, stored, options, keys)
                self.assertEqual(bell, rang)
                # Black on light grey from column 27, 52 cells wide.
                name, colours, rest = COLOURED_ROW.match(field).groups()
                self.assertEqual(name, "a.txt".ljust(FIELD_COLUMN - 1))
                self.assertEqual(set(re.findall(r"\d+", colours)), {"30", "47"})
                self.assertEqual(rest, shown.ljust(FIELD_WIDTH))
                # Behind the text, or on its last character when it fills the field.
                self.assertEqual(cursor[0], FIELD_COLUMN + len(shown) - (len(shown) >= FIELD_WIDTH))
                entries = dict(line[1:].split(b'" ', 1) for line in descript.split(b"\r\n") if line)
                self.assertEqual(entries.get(b"a.txt"), expected)
                shown_after = [row for row in screen if row.startswith("a.txt")]
                nothing_stored = keys == ["C-y", "Enter"]
                self.assertEqual(shown_after, ["a.txt"] if nothing_stored else
                                 ["a.txt".ljust(FIELD_COLUMN - 1) + on_terminal(without_data(expected)) + "-ok"])
                self.assertEqual(before, after)

    def test_name_column_on_the_screen(self):
        # (name, the name as the screen shows it, whether the input line follows on the name's row)
        cases = [
            ("\u00c6r\u00f8 na\u00efve.txt", "\u00c6r\u00f8 na\u00efve.txt", True),
            ("\u540d\u524d" * 5 + "\u65e5", "\u540d\u524d" * 5 + "\u65e5", True),  # 22 cells
            ("\u540d" * 20, "\u540d" * 20, False),  # 40 cells
            ("\x1b]2;owned\x07\x1b[31mred", "?]2;owned??[31mred", True),
        ]
        for case, (name, shown, same_row) in enumerate(cases):
            with self.subTest(name=name):
                root = os.path.join(self.root, "name%d" % case)
                folder = os.path.join(root, "work")
                os.makedirs(folder)
                open(os.path.join(folder, name), "wb").close()
                script = "{0} '*'; echo DONE; exec sleep 600".format(shlex.quote(e2e.program("describe")))
                pane = e2e.TmuxTerminal(root, self.env(TERM="xterm"), columns=130, rows=20)
                try:
                    pane.start("sh", "-c", script, cwd=folder)
                    pane.wait_for(lambda: "\x1b[" in "".join(pane.screen(colours=True)[2:4]), "the input line")
                    time.sleep(0.2)
                    screen, coloured, cursor = pane.screen(), pane.screen(colours=True), pane.cursor()
                    title = pane.tmux("display-message", "-p", "#{pane_title}").decode().strip()
                    bell = pane.bell()
                    pane.keys("Enter")
                    pane.wait_for_text("DONE")
                finally:
                    pane.stop()
                # The banner takes rows 1 and 2 (its first line is 111 columns wide); the name starts
                # row 3 in its own colours.
                self.assertEqual(screen[2].rstrip(), shown)
                self.assertTrue(coloured[2].startswith(shown), coloured[2])
                self.assertEqual(cursor, (FIELD_COLUMN, 3) if same_row else (1, 4))
                self.assertNotEqual(title, "owned")
                self.assertFalse(bell)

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
