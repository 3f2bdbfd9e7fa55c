// Opening the settings dialog from the indicator: one dialog for the whole
// run, connected once, reloaded at every opening, and wired to the hotkey
// worker and the autostart handling.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "hotkey/keyboard_listener_worker.h"
#include "indicator/murvela.h"
#include "log_capture.h"
#include "modal_answerer.h"
#include "qt_environment.h"
#include "settings/settings_dialog.h"

using namespace murvela;

namespace {

const auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

std::size_t count_of(const std::vector<std::string>& records, const std::string& record) {
    return static_cast<std::size_t>(std::count(records.begin(), records.end(), record));
}

struct Shown {
    QString hotkey;
    bool checked = false;
    SettingsDialog* dialog = nullptr;
};

// Opens the settings through the indicator; `user` acts on the dialog once it
// is up, and what the dialog showed at that moment is returned.
Shown open_settings(Murvela& w, const std::function<void(SettingsDialog&)>& user) {
    Shown shown;
    QTimer::singleShot(0, &w, [&] {
        SettingsDialog* d = w.settings_dialog;
        if (!d || !d->isVisible()) {
            ADD_FAILURE() << "no settings dialog shown";
            return;
        }
        shown = {d->key_sequence_edit->keySequence().toString(), d->startup_checkbox->isChecked(),
                 d};
        user(*d);
    });
    QTimer::singleShot(10000, &w, [&w] {
        if (w.settings_dialog && w.settings_dialog->isVisible()) {
            ADD_FAILURE() << "the dialog was still open";
            w.settings_dialog->reject();
        }
    });
    w.show_settings();
    return shown;
}

TEST(ShowSettings, OneDialogConnectedOnceAndReloadedAtEveryOpening) {
    test::reset_store();
    test::LogCapture log;
    test::ModalAnswerer answerer;
    KeyboardListenerWorker worker;
    keyboard_listener_worker = &worker;
    Murvela w;
    EXPECT_EQ(w.settings_dialog, nullptr);
    QSignalSpy activations(&worker, &KeyboardListenerWorker::activate_signal);

    // First opening: a new hotkey and autostart switched on.
    const Shown first = open_settings(w, [](SettingsDialog& d) {
        QTest::keyClick(d.key_sequence_edit, Qt::Key_F5);
        d.startup_checkbox->click();
        d.save_button->click();
    });
    ASSERT_NE(first.dialog, nullptr);
    EXPECT_EQ(first.dialog->parentWidget(), &w);
    EXPECT_EQ(first.hotkey, "Ctrl+Space");
    EXPECT_FALSE(first.checked);
    // The worker took the new hotkey at once.
    worker._on_press(Key::named("f5", 0x74));
    EXPECT_EQ(activations.count(), 1);
    worker._on_release(Key::named("f5", 0x74));

    // Second opening: edits, then "Отмена".
    const Shown second = open_settings(w, [](SettingsDialog& d) {
        QTest::keyClick(d.key_sequence_edit, Qt::Key_F6);
        d.startup_checkbox->click();
        d.cancel_button->click();
    });
    EXPECT_EQ(second.dialog, first.dialog);
    EXPECT_EQ(second.hotkey, "F5");
    EXPECT_TRUE(second.checked);

    // Third opening: the stored values again, not the cancelled edits.
    log.clear();
    const std::size_t boxes_before = answerer.boxes().size();
    const Shown third = open_settings(w, [](SettingsDialog& d) {
        d.startup_checkbox->click();
        d.save_button->click();
    });
    EXPECT_EQ(third.dialog, first.dialog);
    EXPECT_EQ(third.hotkey, "F5");
    EXPECT_TRUE(third.checked);
    EXPECT_EQ(QSettings().value("hotkey").toString(), "F5");
    EXPECT_EQ(QSettings().value("startup_enabled").toString(), "false");

    // Each emission reached its receiver once, with the indicator's box.
    const auto records = log.records();
    EXPECT_EQ(count_of(records, "INFO - Handling startup setting change. Enabled: False"), 1u);
    EXPECT_EQ(count_of(records, "WARNING - Running as script, registry modification skipped."), 1u);
    ASSERT_EQ(answerer.boxes().size(), boxes_before + 1);
    EXPECT_EQ(answerer.boxes().back().title, "Информация");
    EXPECT_EQ(answerer.boxes().back().parent, &w);
    EXPECT_EQ(w.findChildren<SettingsDialog*>().size(), 1);

    keyboard_listener_worker = nullptr;
}

} // namespace
