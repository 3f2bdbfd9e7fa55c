#!/usr/bin/env python3
"""The hotkey in the settings dialog, in the real program on a private
desktop, the dialog opened from its tray menu: a new hotkey saved takes effect
at once, and the program's own paste never ends up recorded as the hotkey."""

import murvela_test as mt
from harness import wait_for
from settings_desktop import (CHECKBOX_FROM_BOTTOM, SAVE_FROM_BOTTOM, TITLE_PATTERN,
                              SettingsDesktopCase)

IN_EDITOR = "Hotkey pressed in the settings dialog's hotkey editor, no dictation started."


class HotkeyChangeTest(SettingsDesktopCase):
    def first_dictation(self):
        """The default hotkey dictates once the listener, which starts in the
        background, is up: held again until it is seen."""
        for _ in range(10):
            self.hold("ctrl+space")
            if self.active_count():
                break
        wait_for(lambda: self.clipboard() == "привет", timeout=30, what="the first dictation")
        dictations = self.active_count()
        self.assertEqual(dictations, 1)
        return dictations

    def test_saved_hotkey_replaces_the_old_one_at_once(self):
        self.start()
        dictations = self.first_dictation()

        dialog = self.open_settings_from_tray()
        self.xdotool("key", "F5")
        self.click(dialog, SAVE_FROM_BOTTOM)
        mt.wait_for_log(self.desk.log_file, "Settings saved. New hotkey: F5")
        self.wait_until_closed(TITLE_PATTERN, "the dialog to close")
        self.assertIn("hotkey=F5", self.settings_text())

        # The old hotkey no longer starts a dictation; the new one does, and
        # its text reaches the clipboard.
        self.set_clipboard("before")
        self.hold("ctrl+space")
        self.hold("F5")
        wait_for(lambda: self.clipboard() == "привет", timeout=30, what="the dictated text")
        self.assertEqual(self.active_count(), dictations + 1)

    def test_own_paste_never_becomes_the_hotkey(self):
        self.start()
        dictations = self.first_dictation()

        # The current hotkey pressed into the editor, which has the focus when
        # the dialog opens, to keep it: no dictation, so no Ctrl+V of the
        # program's own that the editor would record. Without auto-repeat the
        # editor records the held chord once, as for a person's short press.
        self.desk.run(["xset", "r", "off"], check=True)
        dialog = self.open_settings_from_tray()
        self.set_clipboard("before")
        self.hold("ctrl+space")
        wait_for(lambda: IN_EDITOR in mt.log_messages(self.desk.log_file)
                 or self.clipboard() == "привет", timeout=30, what="the press to be handled")
        mt.settle(1.5)  # time for a paste to land, and for the editor to end its recording
        self.click(dialog, SAVE_FROM_BOTTOM)
        self.wait_until_closed(TITLE_PATTERN, "the dialog to close")
        messages = mt.log_messages(self.desk.log_file)
        self.assertFalse([m for m in messages if m.startswith("Settings saved.")])
        self.assertNotIn("hotkey=", self.settings_text())
        self.assertIn(IN_EDITOR, messages)
        self.assertEqual(self.active_count(), dictations)
        self.assertEqual(self.clipboard(), "before")

        # With the focus on the check box a dictation runs while the dialog
        # is open, and the hotkey is still the one it was.
        dialog = self.open_settings_from_tray()
        self.click(dialog, CHECKBOX_FROM_BOTTOM)
        self.hold("ctrl+space")
        wait_for(lambda: self.clipboard() == "привет", timeout=30, what="the dictated text")
        self.assertEqual(self.active_count(), dictations + 1)
        self.xdotool("key", "Escape")
        self.wait_until_closed(TITLE_PATTERN, "the dialog to close")
        self.assertEqual(mt.log_messages(self.desk.log_file).count(IN_EDITOR), 1)
        self.assertEqual(self.settings_text(), "")


if __name__ == "__main__":
    mt.main()
