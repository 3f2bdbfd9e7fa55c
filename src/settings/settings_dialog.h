// The settings window: the push-to-talk hotkey and the autostart choice.
#pragma once

#include <QDialog>

class QCheckBox;
class QKeySequenceEdit;
class QPushButton;

namespace murvela {

class SettingsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    // Puts the stored hotkey and autostart choice into the controls.
    void load_settings();

    // True while the dialog is the active window and its hotkey editor has
    // the keyboard focus, so that keys typed now are recorded as the hotkey.
    bool hotkey_editor_has_focus() const;

  public slots:
    // Stores what differs from the store, announces each change, and accepts.
    // A change the store could not keep is logged as an error and shown in a
    // warning box; it is announced all the same and lasts until a restart.
    void save_settings();

  signals:
    void hotkey_changed_signal();
    void startup_setting_changed_signal(bool enabled);

  public:
    QKeySequenceEdit* key_sequence_edit = nullptr;
    QCheckBox* startup_checkbox = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

} // namespace murvela
