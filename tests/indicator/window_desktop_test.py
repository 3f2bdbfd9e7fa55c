#!/usr/bin/env python3
"""The indicator of the real program on a private X desktop with a
compositor: its looks on screen (screenshots kept in the build folder), hover,
drag and the stored corner, the start position, Escape and close requests."""

import subprocess
import unittest

import indicator_desktop as ind
import murvela_test as mt
from harness import Desktop, wait_for


def enlarged(img, factor):
    """Each pixel as a factor x factor block, for a readable picture."""
    rows = []
    for y in range(img.height):
        row = b"".join(img.rgb[(y * img.width + x) * 3:(y * img.width + x) * 3 + 3] * factor
                       for x in range(img.width))
        rows.extend([row] * factor)
    return ind.Image(img.width * factor, img.height * factor, b"".join(rows))


def save_look(img, geo, name):
    x, y, w, h, _ = geo
    crop = img.crop(x - 12, y - 12, w + 24, h + 24)
    crop.save_png(ind.artifact_dir() / f"{name}.png")
    enlarged(crop, 4).save_png(ind.artifact_dir() / f"{name}-x4.png")


class LooksTest(unittest.TestCase):
    """Translucency, the two capsule colours and a raised bar, read from the
    composited screen while the program dictates through its hotkey."""

    def test_idle_and_active_looks_on_screen(self):
        tone = mt.ARGS.build / "indicator-looks-tone.raw"
        # A tone long enough to hold the bars up while the screen is read; the
        # hotkey is held until it has been played whole.
        mt.write_tone(tone, seconds=4, after=1)
        with Desktop(compositor=True, mic=tone) as desk:
            program = ind.Program(desk)
            program.wait_pulses_finished()
            x, y, w, h, _ = geo = program.geometry()
            self.assertEqual((w, h), (35, 8))
            img = ind.screenshot(desk)
            save_look(img, geo, "indicator-idle")
            background = img.pixel(x - 4, y + 4)
            self.assertNotIn(background, (ind.IDLE_COLOR, ind.ACTIVE_COLOR))
            self.assertEqual(img.pixel(x + 17, y + 4), ind.IDLE_COLOR)
            self.assertEqual(img.pixel(x + 4, y + 4), ind.IDLE_COLOR)
            # The rounded ends leave the window's corners transparent.
            for corner in ((x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)):
                self.assertEqual(img.pixel(*corner), background, corner)

            # Hovered without recording: the active look with flat grey bars.
            ind.move_pointer(desk, x + 17, y + 4)
            wait_for(lambda: program.geometry()[2:4] == (70, 16), what="the hover look")
            hx, hy, _, _, _ = hover = program.geometry()
            img = wait_for(lambda: (lambda i: i if i.pixel(hx + 4, hy + 8) == ind.ACTIVE_COLOR
                                    else None)(ind.screenshot(desk)),
                           what="the black capsule on screen")
            save_look(img, hover, "indicator-hover")
            for bar_x in (hx + 8, hx + 34, hx + 61):  # pixels wholly inside bars 0, 7, 14
                self.assertEqual(img.pixel(bar_x, hy + 8), ind.BAR_IDLE_COLOR, bar_x)
            self.assertEqual(img.pixel(hx + 34, hy + 5), ind.ACTIVE_COLOR)  # above a flat bar

            ind.xdotool(desk, "keydown", "ctrl+space")
            shots = []

            def raised_bar():
                img, geo = ind.screenshot(desk), program.geometry()
                shots[:] = [(img, geo)]
                gx, gy, gw, gh, _ = geo
                return (gw, gh) == (70, 16) and img.pixel(gx + 34, gy + 8) == ind.BAR_ACTIVE_COLOR

            wait_for(raised_bar, timeout=20, what="a raised red bar in the middle")
            img, geo = shots[0]

            # Held until the bars fall at the silence after the tone: by then the
            # microphone has delivered every block of the tone, so the release
            # cannot cut it short. At the first raised bar as little as one block
            # with the tone's first 84 ms may have reached the recognizer.
            def bars_fallen():
                gx, gy, _, _, _ = program.geometry()
                return ind.screenshot(desk).pixel(gx + 34, gy + 8) == ind.BAR_IDLE_COLOR

            wait_for(bars_fallen, timeout=30, what="the bars to fall after the tone")
            ind.xdotool(desk, "keyup", "ctrl+space")
            save_look(img, geo, "indicator-active")
            x, y, w, h, _ = geo
            self.assertEqual(img.pixel(x + 4, y + 8), ind.ACTIVE_COLOR)  # left of the bars
            self.assertEqual(img.pixel(x + 34, y + 2), ind.ACTIVE_COLOR)  # above the middle bar
            for corner in ((x, y), (x + w - 1, y + h - 1)):
                self.assertEqual(img.pixel(*corner), background, corner)
            # The levels reached the window through the recognition pipeline,
            # and the tone was recognised after the release.
            program.out.wait_for_line("Vosk thread: Result: 'привет'")
            program.out.wait_for_line("Vosk thread: Pasted.")
            program.close()


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(compositor=True).__enter__()
        self.addCleanup(self.desk.close)

    def start(self, settings=None, install=None):
        if settings is not None:
            self.desk.settings_file.parent.mkdir(parents=True, exist_ok=True)
            self.desk.settings_file.write_text("[General]\n" + settings)
        program = ind.Program(self.desk, install=install)
        self.addCleanup(program.close)
        program.wait_pulses_finished()
        return program

    def stored_corner(self):
        values = {}
        for line in self.desk.settings_file.read_text().splitlines():
            key, _, value = line.partition("=")
            values[key] = value
        return values.get("window_pos_x"), values.get("window_pos_y")

    def test_hover_grows_and_leaving_shrinks(self):
        program = self.start()
        x, y, w, h, _ = program.geometry()
        ind.move_pointer(self.desk, x + w // 2, y + h // 2)
        wait_for(lambda: program.geometry()[2:4] == (70, 16), what="the active size")
        gx, gy, _, _, _ = program.geometry()
        self.assertLessEqual(abs((gx + 35) - (x + 17.5)), 1)
        self.assertLessEqual(abs((gy + 8) - (y + 4)), 1)
        ind.park_pointer(self.desk)
        wait_for(lambda: program.geometry()[2:4] == (35, 8), what="the idle size")

    def test_drag_stores_the_corner_and_the_next_start_restores_it(self):
        program = self.start()
        x, y, w, h, _ = program.geometry()
        ind.move_pointer(self.desk, x + w // 2, y + h // 2)
        wait_for(lambda: program.geometry()[2:4] == (70, 16), what="the hover look")
        ind.xdotool(self.desk, "mousedown", 1)
        for step in range(1, 11):
            ind.move_pointer(self.desk, x + w // 2 - 30 * step, y + h // 2 - 20 * step)
        ind.xdotool(self.desk, "mouseup", 1)
        wait_for(lambda: self.desk.settings_file.exists()
                 and self.stored_corner() != (None, None), what="the stored corner")
        gx, gy, gw, gh, _ = program.geometry()
        # Stored at the release: the corner of the enlarged hover look.
        self.assertEqual((gw, gh), (70, 16))
        self.assertEqual(self.stored_corner(), (str(gx), str(gy)))
        self.assertLess(gx, x - 250)
        program.close()

        again = self.start()
        self.assertIn(f"Loading saved position: x={gx}, y={gy}", again.messages())
        # Two pulses of an idle window each end one pixel higher.
        self.assertEqual(again.geometry()[:4], (gx, gy - 2, 35, 8))

    def test_start_position_from_the_stored_values(self):
        centred = "No saved position found, centering window."
        cases = [
            ("no keys", "", [("INFO", centred)], None),
            ("only x", "window_pos_x=300\n", [("INFO", centred)], None),
            ("only y", "window_pos_y=300\n", [("INFO", centred)], None),
            ("outside the work area", "window_pos_x=1280\nwindow_pos_y=10\n",
             [("INFO", "Loading saved position: x=1280, y=10"),
              ("WARNING", "Saved position is outside screen bounds, centering instead.")], None),
            ("not a number", "window_pos_x=left\nwindow_pos_y=10\n",
             [("ERROR", "Error loading saved position, centering instead.")], None),
            ("last pixel of the work area", "window_pos_x=1279\nwindow_pos_y=799\n",
             [("INFO", "Loading saved position: x=1279, y=799")], (1279, 797)),
        ]
        # The centred idle window on 1280 x 800: corner (622, 396), lifted
        # two pixels by the start-up pulse.
        centre = (622, 394)
        for name, settings, records, corner in cases:
            with self.subTest(name):
                self.desk.log_file.unlink(missing_ok=True)
                program = self.start(settings)
                logged = mt.log_records(self.desk.log_file)
                between = logged[logged.index(("INFO", "Model loaded.")) + 1:
                                 logged.index(("INFO", "Application started. Icon added to tray. "
                                                       "Widget shown."))]
                self.assertEqual(between, records)
                self.assertEqual(program.geometry()[:4], (*(corner or centre), 35, 8))
                program.close()

    def test_escape_and_close_requests_hide_and_the_program_runs_on(self):
        program = self.start()
        x, y, w, h, _ = program.geometry()
        # Without a window manager the keyboard follows the pointer.
        ind.move_pointer(self.desk, x + w // 2, y + h // 2)
        wait_for(lambda: program.geometry()[2:4] == (70, 16), what="the hover look")
        ind.xdotool(self.desk, "key", "Escape")
        wait_for(lambda: not program.viewable(), what="Escape to hide the window")
        self.assertIsNone(program.proc.poll())

        again = self.start(install=self.desk.tmp / "second install")
        ind.send_close_request(self.desk, again.window)
        wait_for(lambda: not again.viewable(), what="the close request to hide the window")
        mt.settle(1.0)
        self.assertIsNone(again.proc.poll(), "a close request ended the program")
        self.assertIn(again.window, ind.program_windows(self.desk), "the window was destroyed")


class CentringTest(unittest.TestCase):
    def test_centred_on_a_1920_by_1040_work_area(self):
        # Without a window manager nothing reserves space for the tray host,
        # so the work area is the whole screen with or without it.
        for tray in (False, True):
            with self.subTest(tray=tray), Desktop(screen="1920x1040", tray=tray) as desk:
                program = ind.Program(desk)
                program.wait_pulses_finished()
                self.assertIn("No saved position found, centering window.", program.messages())
                # Centred at (942, 516); the start-up pulse lifts it two pixels.
                self.assertEqual(program.geometry()[:4], (942, 514, 35, 8))
                program.close()


if __name__ == "__main__":
    mt.main()
