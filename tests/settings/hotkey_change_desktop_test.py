#!/usr/bin/env python3
"""A hotkey changed in the settings dialog takes effect at once: the real
program in a private desktop, opened from its tray menu, a new hotkey
recorded and saved; then the old hotkey no longer dictates and the new one
does."""

import murvela_test as mt
from harness import wait_for
from settings_desktop import SAVE_FROM_BOTTOM, TITLE_PATTERN, SettingsDesktopCase


class HotkeyChangeTest(SettingsDesktopCase):
    def test_saved_hotkey_replaces_the_old_one_at_once(self):
        self.start()
        # The default hotkey dictates once the listener, which starts in the
        # background, is up: held again until it is seen.
        for _ in range(10):
            self.hold("ctrl+space")
            if self.active_count():
                break
        wait_for(lambda: self.clipboard() == "привет", timeout=30, what="the first dictation")
        dictations = self.active_count()
        self.assertEqual(dictations, 1)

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


if __name__ == "__main__":
    mt.main()
