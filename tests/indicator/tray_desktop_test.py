#!/usr/bin/env python3
"""The tray icon of the real program in a real tray host (trayer): embedding,
the context menu and its exit entry, double clicks that hide and show the
indicator, single clicks that do nothing, and the fallback icon."""

import subprocess
import unittest

import indicator_desktop as ind
import murvela_test as mt
from harness import Desktop, wait_for


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.desk = Desktop(tray=True, compositor=True).__enter__()
        self.addCleanup(self.desk.close)

    def start(self, **kw):
        program = ind.Program(self.desk, **kw)
        self.addCleanup(program.close)
        program.wait_pulses_finished()
        self.icon = wait_for(lambda: ind.tray_icon_centre(self.desk), what="the embedded icon")
        return program

    def click_icon(self, *clicks):
        ind.move_pointer(self.desk, *self.icon[:2])
        ind.xdotool(self.desk, "click", *clicks)

    def open_menu(self, program):
        self.click_icon(3)

        def menu():
            others = [geo for wid, geo in ind.program_windows(self.desk).items()
                      if wid != program.window and geo[4]]
            return others[0] if others else None

        geo = wait_for(menu, what="the context menu")
        mt.settle(0.3)  # the menu takes keys once it has settled
        return geo

    def quit_from_menu(self, program, menu=None):
        x, y, w, h, _ = menu or self.open_menu(program)
        # "Выход" is the last entry.
        ind.move_pointer(self.desk, x + w // 2, y + h - 12)
        ind.xdotool(self.desk, "click", 1)
        self.assertEqual(program.proc.wait(timeout=20), 0)
        after = program.messages()
        after = after[after.index(ind.SHUTDOWN[0]):]
        # Only the listener thread may add records of its own while it ends.
        self.assertEqual([m for m in after if not m.startswith("Keyboard listener")],
                         ind.SHUTDOWN)

    def pulses_started(self, program):
        return program.messages().count(ind.PULSE_START)

    def test_icon_is_embedded_and_the_menu_quits_a_visible_window(self):
        program = self.start()
        x, y, w, h = self.icon
        self.assertEqual(program.out.snapshot()[0],
                         f"Successfully loaded icon from '{program.exe.parent}/assets/icon.svg'")
        menu = self.open_menu(program)
        img = ind.screenshot(self.desk)
        mx, my, mw, mh, _ = menu
        img.crop(mx - 16, 0, img.width - mx + 16, my + mh + 16).save_png(
            ind.artifact_dir() / "tray-menu.png")
        self.assertTrue(program.viewable())
        self.quit_from_menu(program, menu)

    def test_double_clicks_hide_and_show_and_a_single_click_does_nothing(self):
        program = self.start()
        where = program.geometry()
        self.click_icon(1)
        mt.settle(1.0)
        self.assertTrue(program.viewable())
        self.assertEqual(self.pulses_started(program), 1)

        self.click_icon("--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: not program.viewable(), what="the double click to hide the window")
        mt.settle(0.5)
        self.assertEqual(self.pulses_started(program), 1)

        self.click_icon("--repeat", 2, "--delay", 80, 1)
        wait_for(program.viewable, what="the double click to show the window")
        self.assertEqual(self.pulses_started(program), 2)
        program.wait_pulses_finished(2)
        # Back where it was, lifted two pixels by the pulse.
        self.assertEqual(program.geometry()[:4], (where[0], where[1] - 2, 35, 8))

    def test_the_menu_quits_a_hidden_window(self):
        program = self.start()
        self.click_icon("--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: not program.viewable(), what="the double click to hide the window")
        self.quit_from_menu(program)

    def test_settings_entry_opens_the_settings_dialog(self):
        program = self.start()
        self.open_menu(program)
        # The pointer rests on the icon, outside the menu: the second entry.
        ind.xdotool(self.desk, "key", "Down", "Down", "Return")

        def dialog():
            r = self.desk.run(["xdotool", "search", "--onlyvisible", "--name",
                               r"^Настройки Murvela \(v\.1\.0\.2\)$"],
                              stdout=subprocess.PIPE, text=True)
            return r.stdout.split()

        wait_for(dialog, what="the settings dialog")
        self.assertTrue(program.viewable())

    def test_missing_icon_file_falls_back_to_the_standard_icon(self):
        program = self.start(remove_icon=True)
        tried = program.exe.parent / "assets" / "icon.svg"
        self.assertIn(f"Warning: Failed to load icon from '{tried}'. Using fallback standard icon.",
                      program.out.snapshot())
        x, y, w, h = self.icon
        img = ind.screenshot(self.desk).crop(x - w // 2, y - h // 2, w, h)
        self.assertGreater(len(img.colours()), 2, "the tray shows no image")


if __name__ == "__main__":
    mt.main()
