#!/usr/bin/env python3
"""The autostart check box of the real program's settings dialog, in a
private desktop: an installed copy (its name ends in ".exe") writes and
deletes its XDG autostart entry; any other copy only explains, in a box over
the still open dialog, that the choice applies to the installed program."""

from pathlib import Path

import murvela_test as mt
from harness import wait_for
from settings_desktop import CHECKBOX_FROM_BOTTOM, SAVE_FROM_BOTTOM, TITLE_PATTERN, SettingsDesktopCase


class AutostartDesktopTest(SettingsDesktopCase):
    def entry(self):
        return Path(self.desk.env["XDG_CONFIG_HOME"]) / "autostart" / "MurvelaApp.desktop"

    def switch_autostart(self):
        dialog = self.open_settings_from_tray()
        self.click(dialog, CHECKBOX_FROM_BOTTOM)
        self.click(dialog, SAVE_FROM_BOTTOM)
        return dialog

    def test_installed_copy_writes_and_deletes_its_entry(self):
        self.start(exe_name="murvela.exe", folder="Program Files/Murvela App")
        self.entry().parent.mkdir()

        self.switch_autostart()
        mt.wait_for_log(self.desk.log_file, "Successfully added to startup.")
        self.wait_until_closed(TITLE_PATTERN, "the dialog to close")
        self.assertIn(f'\nExec="{self.exe}"\n', self.entry().read_text())
        self.assertIn("startup_enabled=true", self.settings_text())
        messages = mt.log_messages(self.desk.log_file)
        self.assertIn(f"Handling startup change (True) for executable: {self.exe}", messages)
        self.assertFalse([m for m in messages if m.startswith("Could not load settings dialog icon")])

        self.switch_autostart()
        mt.wait_for_log(self.desk.log_file, "Successfully removed from startup.")
        self.wait_until_closed(TITLE_PATTERN, "the dialog to close")
        self.assertFalse(self.entry().exists())
        self.assertIn("startup_enabled=false", self.settings_text())

    def test_other_copy_explains_over_the_open_dialog_and_keeps_the_choice(self):
        self.start()
        self.entry().parent.mkdir()
        self.switch_autostart()
        box = wait_for(lambda: self.find_windows("--onlyvisible", "--name", "^Информация$"),
                       what="the information box")[0]
        self.assertTrue(self.find_windows("--onlyvisible", "--name", TITLE_PATTERN),
                        "the dialog closed before the box was answered")
        self.xdotool("windowfocus", "--sync", box)
        self.xdotool("key", "Return")
        self.wait_until_closed(TITLE_PATTERN, "the dialog to close after the box")
        self.assertIn("Running as script, registry modification skipped.",
                      mt.log_messages(self.desk.log_file))
        self.assertEqual(list(self.entry().parent.iterdir()), [])
        self.assertIn("startup_enabled=true", self.settings_text())


if __name__ == "__main__":
    mt.main()
