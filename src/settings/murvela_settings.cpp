// The indicator's two settings slots: opening the settings dialog and
// reacting to a saved autostart choice.
#include "hotkey/keyboard_listener_worker.h"
#include "indicator/murvela.h"
#include "settings/settings_dialog.h"
#include "settings/startup_setting_change.h"

namespace murvela {

void Murvela::show_settings() {
    if (!settings_dialog) {
        settings_dialog = new SettingsDialog(this);
        connect(settings_dialog, &SettingsDialog::hotkey_changed_signal, keyboard_listener_worker,
                &KeyboardListenerWorker::update_hotkey);
        connect(settings_dialog, &SettingsDialog::startup_setting_changed_signal, this,
                &Murvela::handle_startup_setting_change);
    }
    settings_dialog->load_settings();
    settings_dialog->exec();
}

void Murvela::handle_startup_setting_change(bool enabled) {
    murvela::handle_startup_setting_change(this, enabled);
}

} // namespace murvela
