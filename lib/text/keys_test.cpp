/*
 * Checks the key decoder with tables of byte bursts and the keys expected from them, and the
 * blocking key reader with real descriptors. Each table row runs through Decode, which feeds a
 * fresh decoder and ends every burst with a timeout; the result and the expected keys are then
 * compared as text made by Show. The reader tests run in a child process, because they replace,
 * close or redirect standard input. The child reports by its exit status, and in the terminal test
 * also through a pipe.
 */
#include "lib/text/keys.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/platform/keyboard.h"
#include "lib/platform/pseudo_terminal.h"

namespace {

using platform::KeyboardRawMode;
using platform::testing::InChild;
using platform::testing::Pty;


KeyPress C(char32_t code) { return KeyPress{false, code}; }
KeyPress X(std::uint8_t scan) { return KeyPress{true, scan}; }

// Feeds each burst, with silence (a timeout) after it, as the bytes would arrive from a terminal.
std::vector<KeyPress> Decode(const std::vector<std::string>& bursts) {
  // One decoder serves all bursts of a case, so state left over from one burst would show up in
  // the next.
  KeyDecoder decoder;
  std::vector<KeyPress> keys;
  for (const std::string& burst : bursts) {
    for (char c : burst) decoder.Feed(static_cast<unsigned char>(c), &keys);
    // The timeout plays the silence: a held Escape becomes 27 and other unfinished bytes go, so
    // nothing may be pending afterwards, whatever the burst held.
    decoder.Timeout(&keys);
    EXPECT_FALSE(decoder.Pending());
  }
  return keys;
}

// Gives X(72), C(13) as "x72 c13 ", so that a failed comparison prints both key lists in readable
// form.
std::string Show(const std::vector<KeyPress>& keys) {
  std::string out;
  for (const KeyPress& k : keys) out += (k.extended ? "x" : "c") + std::to_string(k.code) + " ";
  return out;
}

// One table row: bursts separated by silence, and the keys of all of them together, in order.
struct DecodeCase {
  std::vector<std::string> bursts;
  std::vector<KeyPress> keys;
};

void ExpectDecodes(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    // The input for the failure message, with Escape spelled out so that printing it starts no
    // sequence on the terminal; a bar marks each timeout.
    std::string shown;
    for (const std::string& b : c.bursts) {
      for (char ch : b) shown += ch == '\x1b' ? std::string("<ESC>") : std::string(1, ch);
      shown += " | ";
    }
    EXPECT_EQ(Show(Decode(c.bursts)), Show(c.keys)) << shown;
  }
}

// In "\r\r\n\n" the first CR is one Enter, CR LF the second and the last LF the third. The text
// with a NUL needs its length given, since a plain literal would end at the zero.
TEST(KeyDecoder, PlainAndControlBytes) {
  ExpectDecodes({
      {{"aZ 9~"}, {C('a'), C('Z'), C(' '), C('9'), C('~')}},
      {{"\x7f"}, {C(8)}},
      {{"\x08"}, {C(8)}},
      {{"\r"}, {C(13)}},
      {{"\n"}, {C(13)}},
      {{"\r\n"}, {C(13)}},  // one Enter from a file written with CR LF
      {{"\r\r\n\n"}, {C(13), C(13), C(13)}},
      {{"\t\x07\x19\x03"}, {C(9), C(7), C(25), C(3)}},
      {{std::string("a\0b", 3)}, {C('a'), C('b')}},
  });
}

// The numbers before "~" have gaps while the scan codes run on: 15 is F5 (63), but 17 is F6 (64).
// After F10 (68) the scan codes jump to 133 for F11. Home has several forms, 1 and 7 among them,
// which all give 71.
TEST(KeyDecoder, SequencesOfEachTerminalGiveScanCodes) {
  ExpectDecodes({
      // xterm, normal and application cursor keys
      {{"\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[F"}, {X(72), X(80), X(77), X(75), X(71), X(79)}},
      {{"\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF"}, {X(72), X(80), X(77), X(75), X(71), X(79)}},
      {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {X(59), X(60), X(61), X(62)}},
      {{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}, {X(63), X(64), X(65), X(66), X(67), X(68)}},
      {{"\x1b[23~\x1b[24~"}, {X(133), X(134)}},
      // VT220 editing keys and function keys
      {{"\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~"}, {X(71), X(82), X(83), X(79), X(73), X(81)}},
      {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}, {X(59), X(60), X(61), X(62)}},
      // the Linux console
      {{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, {X(59), X(60), X(61), X(62), X(63)}},
      // rxvt
      {{"\x1b[7~\x1b[8~"}, {X(71), X(79)}},
  });
}

// With a letter at the end, the letter picks the key; with "~", the first number does, so "3;5~"
// is Delete (83). rxvt puts the modifier into the final byte instead ("$", "^" or "@" for "~"), or
// doubles the Escape.
TEST(KeyDecoder, ModifiersAreIgnored) {
  ExpectDecodes({
      {{"\x1b[1;5A\x1b[1;2B\x1b[1;3C\x1b[1;6D"}, {X(72), X(80), X(77), X(75)}},  // xterm
      {{"\x1b[1;5H\x1b[1;2F\x1b[3;5~\x1b[5;3~\x1b[2;2~"}, {X(71), X(79), X(83), X(73), X(82)}},
      {{"\x1b[1;2P\x1b[1;5S\x1b[15;2~\x1b[21;8~"}, {X(59), X(62), X(63), X(68)}},
      {{"\x1bO5A\x1bO2P"}, {X(72), X(59)}},                          // older xterm
      {{"\x1b[a\x1b[b\x1b[c\x1b[d"}, {X(72), X(80), X(77), X(75)}},  // rxvt Shift
      {{"\x1bOa\x1bOb\x1bOc\x1bOd"}, {X(72), X(80), X(77), X(75)}},  // rxvt Ctrl
      {{"\x1b[2$\x1b[3^\x1b[7@\x1b[8$\x1b[5^"}, {X(82), X(83), X(71), X(79), X(73)}},
      {{"\x1b\x1b[A\x1b\x1bOD\x1b\x1b[3~"}, {X(72), X(75), X(83)}},  // rxvt Meta
  });
}

// The same three bytes are the Up key in one burst, but 27, "[" and "A" when silence follows the
// Escape. Two Escapes in one burst give a single 27, as the pair may still begin a Meta sequence.
TEST(KeyDecoder, EscapeAloneIsToldFromASequenceBySilence) {
  ExpectDecodes({
      {{"\x1b"}, {C(27)}},
      {{"\x1b", "\x1b"}, {C(27), C(27)}},
      {{"\x1b", "[A"}, {C(27), C('['), C('A')}},
      {{"\x1b\x1b"}, {C(27)}},
      {{"x\x1b"}, {C('x'), C(27)}},
      {{"\x1b["}, {}},  // cut short: dropped
      {{"\x1b[1;5"}, {}},
      {{"\x1b[1\rz"}, {C(13), C('z')}},  // a control byte cuts a sequence short and still counts
  });
}

// An unknown sequence has to be swallowed up to its final byte, or its parameters would appear as
// typed text. The first number matters for letters too: "1;2P" is F1, while "2;5P" is dropped.
TEST(KeyDecoder, UnknownSequencesAreDropped) {
  ExpectDecodes({
      {{"\x1b[99~a"}, {C('a')}},
      {{"\x1b[Z\x1b[E\x1b[G\x1bOM\x1bOp"}, {}},
      {{"\x1b[24;80R\x1b[2;5P\x1b[?1;2c\x1b[0n"}, {}},  // answers of the terminal
      {{"\x1bx\x1b\r"}, {}},                            // Alt with a key
      {{"\x1b[200~ab\x1b[201~"}, {C('a'), C('b')}},     // pasted text stays text
      {{"\x1b[1;5Ax"}, {X(72), C('x')}},
  });
}

// A lead byte gives the high bits and each continuation six more: C3 BC is 3 * 64 + 0x3C = 0xFC. A
// byte that cannot continue a character is looked at afresh, so "(" after C3 survives and an
// Escape starts its sequence.
TEST(KeyDecoder, Utf8BecomesCodePoints) {
  ExpectDecodes({
      {{"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80"}, {C(0xFC), C(0x20AC), C(0x1F600)}},
      {{"\xe0\xa4\x95\xe0\xa4\xbf"}, {C(0x915), C(0x93F)}},  // Devanagari, lead 0xE0
      {{"\xc3(\x80\xff\xfe"}, {C('(')}},
      {{"\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80"}, {}},  // overlong, surrogate, too large
      {{"\xe2\x82", "a"}, {C('a')}},                               // cut short by silence
      {{"\xe2\x82\x1b[A"}, {X(72)}},
  });
}

TEST(KeyboardReadKey, KeysFromATerminalWithoutEcho) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (!pty.BecomeTerminalOfChild()) _exit(10);
    KeyboardRawMode raw;
    // Sent only once raw mode is set: bytes typed before that would be echoed and held back until
    // a line end.
    if (write(results[1], "r", 1) != 1) _exit(11);
    std::string got;
    for (int i = 0; i < 4; ++i) {
      KeyPress k = KeyboardReadKey();
      got += (k.extended ? "x" : "c") + std::to_string(k.code) + " ";
    }
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // process.
    _exit(write(results[1], got.data(), got.size()) == static_cast<ssize_t>(got.size()) ? 0 : 11);
  }
  char ready = 0;
  ASSERT_EQ(read(results[0], &ready, 1), 1);
  // The sequence comes in two writes, as over a slow line; the lone Escape is followed by silence.
  ASSERT_EQ(write(pty.master, "q\x1b[", 3), 3);
  // This pause must stay below the escape timeout, or the held "\x1b[" would be dropped and "A"
  // would arrive as a character.
  usleep(20000);
  ASSERT_EQ(write(pty.master, "A\r", 2), 2);
  usleep(20000);
  ASSERT_EQ(write(pty.master, "\x1b", 1), 1);
  int status = 0;
  // Waiting before reading cannot block the child, because its short result fits into the pipe.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  char buffer[64] = {};
  // One byte less than the zero-filled buffer is read, so the text stays terminated for the
  // comparison.
  ASSERT_GT(read(results[0], buffer, sizeof(buffer) - 1), 0);
  EXPECT_STREQ(buffer, "c113 x72 c13 c27 ");
  close(results[0]);
  close(results[1]);
  // Nothing typed was echoed back to the terminal.
  pollfd p{pty.master, POLLIN, 0};
  // With a timeout of 0, poll only looks: an echoed byte waiting at the master would make it
  // return 1.
  EXPECT_EQ(poll(&p, 1, 0), 0);
}

TEST(KeyboardReadKey, EndOfInputIsEnter) {
  int status = InChild([] {
    int in[2];
    if (pipe(in) != 0) return 10;
    const char data[] = "x\x1b[B\x1b";
    if (write(in[1], data, sizeof(data) - 1) != static_cast<ssize_t>(sizeof(data) - 1)) return 11;
    // This is the only write end, so closing it lets the reader meet the end of input after the
    // five bytes instead of waiting for more.
    close(in[1]);
    dup2(in[0], STDIN_FILENO);
    KeyboardRawMode raw;  // standard input is no terminal: nothing to do, keys still come
    // The last Escape is cut off by the end of input and still counts as 27; after that, every
    // further call gives Enter again.
    std::vector<KeyPress> want = {C('x'), X(80), C(27), C(13), C(13)};
    for (const KeyPress& w : want) {
      if (!(KeyboardReadKey() == w)) return 12;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(KeyboardReadKey, ClosedInputIsEnter) {
  // Closed in the child only, so the test process keeps its own standard input. The second call
  // shows that the answer repeats.
  int status = InChild([] {
    close(STDIN_FILENO);
    return KeyboardReadKey() == C(13) && KeyboardReadKey() == C(13) ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
