#!/usr/bin/env python3
"""The real window as a screen reader finds it over AT-SPI.

Starts a private D-Bus session with its own accessibility bus and registry, and the program under
Xvfb on the virtual sound card with a settings folder of its own; checks the controls of the main
window as one table (role, name, states, actions, value), then records a take, stops it and undoes
it through AT-SPI actions alone, checking what the tree says after each step and that every status
message was announced. Everything it starts it stops by process id.

    accessibility_tree_test.py PROGRAM XVFB_RUN BUS_LAUNCHER [--dump]

With --dump it prints the tree of the main window instead of testing it.
"""

import os
import signal
import subprocess
import sys
import tempfile
import unittest

PROGRAM, XVFB_RUN, BUS_LAUNCHER = sys.argv[1:4]
DUMP = "--dump" in sys.argv[4:]
MINUS = "\u2212"


class PrivateSession:
    """A session bus, the accessibility bus behind it, and the program, all of this test's own."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="tamrix-atspi-")
        self.processes = []

    def start(self):
        self.bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the private session bus did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        # Its own runtime folder keeps the accessibility bus's socket out of the user's.
        runtime = os.path.join(self.folder.name, "runtime")
        os.makedirs(runtime, mode=0o700)
        os.environ["XDG_RUNTIME_DIR"] = runtime
        self._spawn([BUS_LAUNCHER, "--launch-immediately"])
        config = os.path.join(self.folder.name, "config")
        os.makedirs(os.path.join(config, "Tamrix"))
        with open(os.path.join(config, "Tamrix", "Tamrix.conf"), "w") as settings:
            settings.write("[Options]\nInitialise=Yes\n"
                           "[Wavefile]\nCurrent=%s\n"
                           "[Current]\nDelayedRecording=False\nSafeRecord=False\n"
                           "Directory=%s\n"
                           % (os.path.join(self.folder.name, "Spoken.ovw"), self.folder.name))
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           TAMRIX_AUDIO="virtual", TAMRIX_VIRTUAL_INPUT="silence",
                           XDG_CONFIG_HOME=config)
        environment.pop("QT_QPA_PLATFORM", None)
        self._spawn([XVFB_RUN, "-a", "-s", "-screen 0 1024x768x24", PROGRAM], env=environment)

    def _spawn(self, command, **options):
        # Each in a process group of its own, so that what it starts ends with it.
        process = subprocess.Popen(command, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
            if process.stdout:
                process.stdout.close()
        self.folder.cleanup()


SESSION = PrivateSession()


def setUpModule():
    SESSION.start()
    # libatspi finds the accessibility bus through the session bus set above.
    global pyatspi, GLib
    import pyatspi
    from gi.repository import GLib


def tearDownModule():
    SESSION.stop()


def wait_until(condition, seconds=20):
    """Runs the event loop, so that AT-SPI events arrive, until condition() holds or time is up."""
    loop = GLib.MainLoop()
    held = False

    def check():
        nonlocal held
        try:
            held = bool(condition())
        except GLib.GError:
            held = False
        if held:
            loop.quit()
        return not held

    checker = GLib.timeout_add(50, check)
    deadline = GLib.timeout_add(int(seconds * 1000), loop.quit)
    loop.run()
    for source in (checker, deadline):
        if GLib.MainContext.default().find_source_by_id(source):
            GLib.source_remove(source)
    return held


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "Tamrix":
            return app
    return None


def main_window():
    app = application()
    if app is None:
        return None
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and window.name.startswith("Tamrix - MultiTrack"):
            return window
    return None


def descendants(node):
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def by_name(window):
    named = {}
    for node in descendants(window):
        named.setdefault(node.name, node)
    return named


def states(node):
    return {pyatspi.stateToString(state) for state in node.getState().getStates()}


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(index) for index in range(action.nActions)]


def value(node):
    try:
        return round(node.queryValue().currentValue, 1)
    except NotImplementedError:
        return None


def press(node):
    action = node.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    return action.doAction(names.index("Press"))


def dialog(title_part):
    """The application's window whose title holds title_part, once it shows."""
    found = []

    def shown():
        app = application()
        for index in range(app.childCount if app else 0):
            window = app.getChildAtIndex(index)
            if window is not None and title_part in window.name \
                    and "showing" in states(window):
                found[:] = [window]
                return True
        return False

    return found[0] if wait_until(shown) else None


def gone(window):
    def closed():
        try:
            return "showing" not in states(window)
        except Exception:
            return True
    return wait_until(closed)


def in_window(window, role, name):
    for node in descendants(window):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def type_into(field, text):
    field.queryEditableText().setTextContents(text)


def describe(node, depth=0):
    text = "%s%s %r" % ("  " * depth, node.getRoleName(), node.name)
    shown = sorted(states(node) & {"checked", "pressed", "sensitive", "focusable"})
    text += " [%s]" % " ".join(shown)
    if actions(node):
        text += " actions=%s" % ",".join(actions(node))
    if value(node) is not None:
        text += " value=%s" % value(node)
    lines = [text]
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            lines.append(describe(child, depth + 1))
    return "\n".join(lines)


class Heard:
    """What the accessibility bus told of the window: announcements and switch changes."""

    def __init__(self):
        self.shown = []
        self.checked = []
        pyatspi.Registry.registerEventListener(self._showing, "object:state-changed:showing")
        pyatspi.Registry.registerEventListener(self._checked, "object:state-changed:checked")

    def _showing(self, event):
        if event.detail1 == 1 and event.source.getRoleName() == "notification":
            self.shown.append(event.source.name)

    def _checked(self, event):
        self.checked.append((event.source.name, event.detail1))


class MainWindowOverAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.heard = Heard()
        if not wait_until(lambda: main_window() is not None and main_window().childCount > 0, 60):
            raise RuntimeError("the window did not appear on the accessibility bus")
        cls.window = main_window()
        # The strip is built once the window has loaded.
        wait_until(lambda: "Volume, track 8" in by_name(cls.window))

    def control(self, name):
        controls = by_name(self.window)
        self.assertTrue(name in controls, "no control named %r" % name)
        return controls[name]

    def status_line(self):
        return [node for node in descendants(self.window) if node.getRoleName() == "notification"]

    def test_1_every_control_has_its_role_name_states_actions_and_value(self):
        if DUMP:
            print(describe(self.window))
            return
        toggle = ["Press", "Toggle", "SetFocus"]
        # name: role, states it has, states it has not, actions, value
        table = {
            "REC": ("push button", {"sensitive"}, {"checked"}, toggle, None),
            "PLAY": ("push button", {"sensitive"}, {"pressed"}, ["Press", "SetFocus"], None),
            "STOP": ("push button", set(), {"sensitive", "pressed"}, [], None),
            "Writable (protect tab)":
                ("push button", {"sensitive", "checked"}, set(), toggle, None),
            "Position": ("push button", {"sensitive"}, {"checked"}, toggle, None),
            "Delay": ("push button", {"sensitive"}, {"checked"}, toggle, None),
            "Safe record": ("push button", {"sensitive"}, {"checked"}, toggle, None),
            "Playback meters": ("push button", {"sensitive"}, set(), toggle, None),
            "Fast meters": ("push button", {"sensitive"}, set(), toggle, None),
            "Record in stereo": ("push button", {"sensitive"}, set(), toggle, None),
            "Play in stereo": ("push button", {"sensitive"}, set(), toggle, None),
            "Record, track 1": ("push button", {"sensitive", "checked"}, set(), toggle, None),
            "Playback, track 8": ("push button", {"sensitive"}, {"checked"}, toggle, None),
            "Monitor, track 3: off":
                ("push button", {"sensitive"}, {"checked"}, ["Press", "SetFocus"], None),
            "Pan, track 3": ("slider", {"sensitive", "focusable"}, set(), None, 0.0),
            "Volume, track 3": ("slider", {"sensitive", "focusable"}, set(), None, -2.1),
            "Level, track 3": ("progress bar", set(), {"focusable"}, None, -100.0),
            "Start position": ("scroll bar", set(), set(), None, 1.0),
            "Spoken": ("label", set(), set(), None, None),
            "00:00.00": ("label", set(), set(), None, None),
            "Time": ("label", set(), set(), None, None),
            "More tools": ("push button", set(), set(), None, None),
            "New": ("push button", {"sensitive"}, set(), ["Press"], None),
            "Tracks": ("panel", set(), set(), None, None),
            "Track 3": ("panel", set(), set(), None, None),
            "Status and positioning": ("panel", set(), set(), None, None),
            "Instant help": ("panel", set(), set(), None, None),
            "Cassette": ("panel", set(), set(), None, None),
        }
        controls = by_name(self.window)
        for name, (role, has, has_not, acts, number) in table.items():
            with self.subTest(control=name):
                self.assertTrue(name in controls, "no control named %r" % name)
                node = controls[name]
                self.assertEqual(node.getRoleName(), role)
                self.assertLessEqual(has, states(node))
                self.assertFalse(has_not & states(node))
                if acts is not None:
                    self.assertEqual(actions(node)[:len(acts)], acts)
                self.assertEqual(value(node), number)
        self.assertEqual(self.window.getRoleName(), "frame")
        fillers = [node.name for node in descendants(self.window)
                   if node.getRoleName() == "filler"]
        self.assertEqual(fillers, [], "a part of the window a screen reader cannot tell")
        self.assertEqual(len(self.status_line()), 1, "one status line for announcements")

    def test_2_a_take_recorded_stopped_and_undone_through_actions_alone(self):
        if DUMP:
            return
        rec, play, stop = self.control("REC"), self.control("PLAY"), self.control("STOP")
        announced = self.heard.shown

        press(rec)
        self.assertTrue(wait_until(lambda: "checked" in states(rec)), "REC is armed")
        self.assertIn(("REC", 1), self.heard.checked)

        press(play)
        self.assertTrue(wait_until(lambda: "Recording.." in announced))
        self.assertIn("sensitive", states(stop))
        self.assertEqual(self.status_line()[0].name, "Recording..")

        press(stop)
        self.assertTrue(wait_until(lambda: "Recording Stopped" in announced))
        self.assertTrue(wait_until(lambda: "sensitive" not in states(stop)))
        self.assertNotIn("pressed", states(play))

        undo = self.control("Undo")
        self.assertIn("Press", actions(undo))
        press(undo)
        self.assertTrue(wait_until(lambda: any(text.startswith("Undone: ") for text in announced)),
                        announced)

    def test_3_a_whole_session_through_actions_and_fields_alone(self):
        if DUMP:
            return
        announced = self.heard.shown
        heard_before = len(announced)
        press(self.control("Close"))
        self.assertTrue(wait_until(lambda: "Idle" in announced[heard_before:]), announced)

        # A new recording: the file browser's fields are named by their captions.
        press(self.control("New"))
        browser = dialog("Create a new ovwave file")
        self.assertIsNotNone(browser, "the New dialog opens")
        name = in_window(browser, "text", "Filename")
        self.assertIsNotNone(name, "the file name field is named by its caption")
        type_into(name, "Session")
        press(in_window(browser, "push button", "Create"))
        self.assertTrue(gone(browser))
        self.assertTrue(wait_until(lambda: "Session" in by_name(self.window)), "its title shows")

        # One track armed, the take recorded and stopped.
        record = {track: self.control("Record, track %d" % track) for track in (1, 2)}
        for track, wanted in ((1, True), (2, False)):
            if ("checked" in states(record[track])) != wanted:
                press(record[track])
                self.assertTrue(wait_until(
                    lambda: ("checked" in states(record[track])) == wanted))
        rec, play, stop = self.control("REC"), self.control("PLAY"), self.control("STOP")
        counter = [node for node in descendants(self.window)
                   if node.getRoleName() == "label" and node.name.startswith("Time")][0]

        def take(started, stopped):
            # REC comes up again after every take.
            if "checked" not in states(rec):
                press(rec)
                self.assertTrue(wait_until(lambda: "checked" in states(rec)))
            before, heard_before = counter.name, len(announced)
            press(play)
            self.assertTrue(wait_until(lambda: started in announced[heard_before:]), announced)
            ended = lambda: any(text.startswith(stopped) for text in announced[heard_before:])
            # Sound goes in until STOP, or an overdub ends with the recording: the counter moves.
            self.assertTrue(wait_until(
                lambda: ended() or counter.name not in (before, "Time", "Time 00:00")),
                (before, counter.name, announced))
            if not ended():
                press(stop)
            self.assertTrue(wait_until(ended), announced)
            self.assertTrue(wait_until(lambda: "sensitive" not in states(stop)))

        take("Recording..", "Recording Stopped")

        # The overdub: track 2 recorded while track 1 plays.
        press(record[1])
        press(record[2])
        self.assertTrue(wait_until(lambda: "checked" in states(record[2])
                                   and "checked" not in states(record[1])))
        take("Editing..", "Editing Stopped")

        heard_before = len(announced)
        press(self.control("Undo"))
        self.assertTrue(wait_until(lambda: any(text.startswith("Undone: overdub")
                                               for text in announced[heard_before:])), announced)

        # The mixdown, to the file the browser offers.
        press(self.control("Mix"))
        browser = dialog("Create a new mixdown file")
        self.assertIsNotNone(browser, "the Mix dialog opens")
        press(in_window(browser, "push button", "Create Mixdown"))
        self.assertTrue(gone(browser))
        self.assertTrue(wait_until(lambda: "Mixing Completed" in announced[heard_before:]),
                        announced)
        self.assertTrue(os.path.getsize(os.path.join(SESSION.folder.name, "default.pcm")) > 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
