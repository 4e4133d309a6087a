"""The input field alone, in a real terminal (tmux) and without one.

field_driver prints "Program: " and its path, runs the field after "Field: " and prints
"Result: [text] ending=n". In tmux the terminal settings are read with stty before, during and
after the field, so a terminal left in raw mode shows.
"""
import os
import shlex
import shutil
import subprocess
import time
import unittest

import e2e

DRIVER = os.path.normpath(os.path.join(e2e.BIN, "..", "tests", "field_driver"))
BLACK_ON_GREY = "\x1b[30m\x1b[47m"
YELLOW_ON_BLUE = "\x1b[93m\x1b[44m"


def raw(settings):
    return " -icanon " in settings and " -echo " in settings


@unittest.skipUnless(shutil.which("tmux"), "needs tmux")
class FieldInTerminalTest(e2e.ScratchTestCase):

    def terminal(self, command):
        term = e2e.TmuxTerminal(self.root, self.env(TERM="xterm-256color"), key_pause=0.15, blanks=True)
        self.addCleanup(term.stop)
        term.start(command)
        return term

    def read(self, name):
        with open(os.path.join(self.root, name)) as f:
            return f.read()

    def script(self, driver_args, before=""):
        """A shell script that records the settings around one run of the driver, then waits."""
        return ("sh -c %s" % shlex.quote(
            "trap 'echo INT' INT; stty -a > before.txt; %s%s %s; echo rc=$?; stty -a > after.txt; "
            "echo DONE; sleep 60" % (before, shlex.quote(DRIVER), " ".join(map(shlex.quote, driver_args)))))

    def test_draws_edits_and_restores_the_terminal(self):
        # The shell leaves the cursor behind "abc": the program starts on a fresh line.
        term = self.terminal(self.script(["hello", "20", "0", "0"], before="printf abc; "))
        term.wait_for_text("Field: hello")
        self.assertEqual(term.screen()[:3], ["abc", "Program: " + DRIVER, "Field: hello" + " " * 15])
        self.assertEqual(term.cursor(), (13, 3))
        self.assertIn("Field: " + BLACK_ON_GREY + "hello" + " " * 15, term.screen(colours=True)[2])
        self.assertTrue(raw(term.settings()))

        # Backspace, then overwrite, then a character behind the text: typed characters arrive as
        # their code page 1252 bytes, each one cell.
        term.keys("Left", "Left", "BSpace", "=X", "=\u00fc", "=\u20ac")
        term.wait_for_text("Field: heX\u00fc\u20ac ")
        self.assertEqual(term.cursor(), (13, 3))
        self.assertFalse(term.bell())
        # Code page 1252 has no CJK: refused with the bell, the field as it was.
        term.keys("=\u65e5")
        term.wait_for(term.bell, "the bell")
        self.assertEqual(term.screen()[2], "Field: heX\u00fc\u20ac" + " " * 15)
        self.assertEqual(term.cursor(), (13, 3))
        term.keys("Enter")
        term.wait_for_text("DONE")
        screen = term.screen(colours=True)
        self.assertIn("Field: " + YELLOW_ON_BLUE + "heX\u00fc\u20ac" + " " * 15, screen[2])
        self.assertEqual(term.screen()[3:5], ["Result: [heX\u00fc\u20ac] ending=0", "rc=0"])
        self.assertEqual(self.read("after.txt"), self.read("before.txt"))

    def test_endings_by_escape_and_arrows(self):
        for key, ending in (("Escape", 27), ("Up", 72), ("Down", 80), ("F1", 59)):
            with self.subTest(key=key):
                root = os.path.join(self.root, key)
                os.mkdir(root)
                term = e2e.TmuxTerminal(root, self.env(TERM="xterm-256color"), key_pause=0.15, blanks=True)
                self.addCleanup(term.stop)
                term.start("sh -c %s" % shlex.quote("%s ab 10 5 4; echo DONE; sleep 60" % shlex.quote(DRIVER)))
                term.wait_for_text("ab")
                self.assertEqual(term.cursor(), (7, 4))
                term.keys("=c", key)
                term.wait_for_text("DONE")
                self.assertIn("Result: [abc] ending=%d" % ending, term.screen())

    def test_ctrl_c_restores_the_terminal(self):
        term = self.terminal(self.script(["hello"]))
        term.wait_for_text("Field: hello")
        # Started at the beginning of a line: no empty line in front.
        self.assertEqual(term.screen()[0], "Program: " + DRIVER)
        self.assertTrue(raw(term.settings()))
        term.keys("C-c")
        term.wait_for_text("DONE")
        self.assertIn("rc=130", term.screen())
        self.assertEqual(self.read("after.txt"), self.read("before.txt"))

    def test_ctrl_z_gives_the_shell_its_terminal_and_fg_resumes_the_field(self):
        term = self.terminal("bash --norc --noprofile -i")
        term.wait_for(lambda: term.screen()[0].strip(), "the prompt")
        term.keys("=stty -a > before.txt; %s hello" % shlex.quote(DRIVER), "Enter")
        term.wait_for_text("Field: hello")
        term.keys("C-z")
        term.wait_for_text("Stopped")
        term.keys("=stty -a > stopped.txt; fg", "Enter")
        term.wait_for(lambda: raw(term.settings()), "raw mode after fg")
        term.keys("=x", "Enter")
        term.wait_for_text("Result: [hellox] ending=0")
        term.keys("=stty -a > after.txt", "Enter")
        term.wait_for(lambda: os.path.exists(os.path.join(self.root, "after.txt")), "after.txt")
        term.wait_for(lambda: self.read("after.txt") == self.read("before.txt"), "the settings of before")
        self.assertEqual(self.read("stopped.txt"), self.read("before.txt"))


class FieldWithoutTerminalTest(e2e.ScratchTestCase):

    def run_driver(self, program, args, stdin, cwd, path="/usr/bin:/bin"):
        return subprocess.run([program] + args, cwd=cwd, env=self.env(PATH=path), input=stdin,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)

    def test_keys_from_a_pipe_and_no_field_drawn(self):
        run = self.run_driver(DRIVER, ["hi", "10"], b"ab\x1b[D\x7fX\xc3\xbc\r\n", self.dir)
        self.assertEqual(run.returncode, 0)
        # No line end in front, nothing of the field in the redirected output, CR LF one Enter.
        self.assertEqual(run.stdout, ("Program: %s\nField: \nResult: [hiXü] ending=0\n" % DRIVER).encode())

    def test_end_of_input_is_enter(self):
        run = self.run_driver(DRIVER, ["kept"], b"", self.dir)
        self.assertEqual(run.stdout, ("Program: %s\nField: \nResult: [kept] ending=0\n" % DRIVER).encode())
        run = self.run_driver(DRIVER, ["x"], b"\x1b", self.dir)
        self.assertTrue(run.stdout.endswith(b"Result: [x] ending=27\n"), run.stdout)

    def test_program_path_is_full_however_started(self):
        folder = os.path.dirname(DRIVER)
        for program, cwd, path in (("./field_driver", folder, "/usr/bin:/bin"),
                                   ("field_driver", self.dir, folder + ":/usr/bin:/bin"),
                                   (os.path.relpath(DRIVER, self.dir), self.dir, "/usr/bin:/bin")):
            with self.subTest(program=program):
                run = subprocess.run(program + " </dev/null", shell=True, cwd=cwd, env=self.env(PATH=path),
                                     stdout=subprocess.PIPE, timeout=30)
                self.assertEqual(run.stdout.split(b"\n")[0], ("Program: " + DRIVER).encode())


if __name__ == "__main__":
    unittest.main()
