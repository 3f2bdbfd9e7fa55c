#include "settings/settings_dialog.h"

#include <QCheckBox>
#include <QIcon>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "core/constants.h"
#include "core/log.h"
#include "core/resources.h"
#include "settings/settings_store.h"

namespace murvela {

namespace {

const QString DEFAULT_HOTKEY = QStringLiteral("Ctrl+Space");

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent) {
    // The size is passed along with the data, so VERSION need not end in a null byte.
    setWindowTitle(QStringLiteral("Настройки Murvela (v.") +
                   QString::fromUtf8(VERSION.data(), VERSION.size()) + QStringLiteral(")"));

    const std::string icon_path = resource_path("assets/icon.svg");
    const QIcon dialog_icon(QString::fromStdString(icon_path));
    // A null icon costs only a warning; the dialog opens with its default icon.
    if (dialog_icon.isNull())
        log_warning("Could not load settings dialog icon from '" + icon_path + "'.");
    else
        setWindowIcon(dialog_icon);

    setMinimumWidth(300);

    // Installed on the dialog, this layout makes the dialog the parent of what is added, so the
    // label created without a parent is deleted with it too.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Горячая клавиша активации:")));
    key_sequence_edit = new QKeySequenceEdit(this);
    layout->addWidget(key_sequence_edit);
    startup_checkbox = new QCheckBox(QStringLiteral("Запускать при старте Windows"), this);
    layout->addWidget(startup_checkbox);

    save_button = new QPushButton(QStringLiteral("Сохранить"), this);
    connect(save_button, &QPushButton::clicked, this, &SettingsDialog::save_settings);
    cancel_button = new QPushButton(QStringLiteral("Отмена"), this);
    connect(cancel_button, &QPushButton::clicked, this, &SettingsDialog::reject);

    auto* button_layout = new QVBoxLayout();
    button_layout->addWidget(save_button);
    button_layout->addWidget(cancel_button);
    layout->addLayout(button_layout);

    load_settings();
}

void SettingsDialog::load_settings() {
    QSettings settings;
    const QString hotkey_str = settings.value(QStringLiteral("hotkey"), DEFAULT_HOTKEY).toString();
    key_sequence_edit->setKeySequence(QKeySequence(hotkey_str));
    startup_checkbox->setChecked(settings.value(QStringLiteral("startup_enabled"), false).toBool());
}

bool SettingsDialog::hotkey_editor_has_focus() const {
    return isVisible() && isActiveWindow() && key_sequence_edit->hasFocus();
}

void SettingsDialog::save_settings() {
    QSettings settings;
    // Each change is written out before its record, so that a store that
    // cannot be written is reported instead of "Settings saved". The signal
    // is emitted either way: the running program takes the new value, which
    // this handle keeps visible to the receivers.
    bool all_stored = true;

    const QKeySequence new_hotkey = key_sequence_edit->keySequence();
    const QString old_hotkey_str =
        settings.value(QStringLiteral("hotkey"), DEFAULT_HOTKEY).toString();
    const QString new_hotkey_str = new_hotkey.toString();
    if (new_hotkey_str != old_hotkey_str) {
        settings.setValue(QStringLiteral("hotkey"), new_hotkey_str);
        if (write_settings_out(settings, "setting 'hotkey'"))
            log_info("Settings saved. New hotkey: " + new_hotkey_str.toStdString());
        else
            all_stored = false;
        emit hotkey_changed_signal();
    }

    // Read only now: the receivers above have run.
    const bool new_startup_state = startup_checkbox->isChecked();
    const bool old_startup_state =
        settings.value(QStringLiteral("startup_enabled"), false).toBool();
    if (new_startup_state != old_startup_state) {
        settings.setValue(QStringLiteral("startup_enabled"), new_startup_state);
        if (write_settings_out(settings, "setting 'startup_enabled'"))
            log_info(std::string("Settings saved. Startup enabled: ") +
                     (new_startup_state ? "True" : "False"));
        else
            all_stored = false;
        emit startup_setting_changed_signal(new_startup_state);
    }

    if (!all_stored)
        QMessageBox::warning(this, QStringLiteral("Ошибка"),
                             QStringLiteral("Не удалось сохранить настройки в ") +
                                 settings.fileName() +
                                 QStringLiteral(".\nИзменения действуют только до перезапуска "
                                                "программы."));

    accept();
}

} // namespace murvela
