// What the indicator does when the autostart choice was saved: writes or
// deletes the autostart entry when running as the installed executable, and
// tells the user of anything that kept it from doing so.
#pragma once

class QWidget;

namespace murvela {

// The body of Murvela::handle_startup_setting_change; `parent` (the indicator
// window) owns the modal message boxes.
void handle_startup_setting_change(QWidget* parent, bool enabled);

} // namespace murvela
