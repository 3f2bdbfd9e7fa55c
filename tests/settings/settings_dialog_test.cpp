// The settings dialog against the real settings store: what is written,
// logged and announced for each kind of edit.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "broken_store.h"
#include "log_capture.h"
#include "modal_answerer.h"
#include "qt_environment.h"
#include "settings/settings_dialog.h"
#include "settings/startup_setting_change.h"

using namespace murvela;

namespace {

// Drives the settings dialog as a user would, against a real settings store in a private folder,
// and compares what ends up in the store, in the log and in the signals. A case fills the store,
// builds the dialog, calls load_settings() and then lets run_modally() perform the edits inside
// the dialog's own event loop. LogCapture collects the log records, and ModalAnswerer closes
// message boxes that would otherwise block that loop. The store is shared by all cases, so each
// one resets it first.
const auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new test::QtEnvironment);

// An absent key and an empty text are different answers: a cleared hotkey is stored as "", while
// an untouched one gives no value at all. Each call opens a new handle, and a stored bool reads as
// "true" or "false".
std::optional<QString> stored(const QString& key) {
    QSettings settings;
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key).toString();
}

// Runs the dialog modally; `user` acts on it once it is shown. A dialog still
// open after 10 s is rejected, so a faulty case fails instead of hanging.
void run_modally(SettingsDialog& dialog, const std::function<void()>& user) {
    // A zero timer fires only once an event loop runs, which here is the one inside exec(), so the
    // user's actions meet an open dialog.
    QTimer::singleShot(0, &dialog, user);
    // The dialog is the timer's context, so destroying it drops the timer. A case that ended in
    // time is not rejected 10 s later.
    QTimer::singleShot(10000, &dialog, [&dialog] {
        ADD_FAILURE() << "the dialog was still open";
        dialog.reject();
    });
    dialog.exec();
}

void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(w, key, mods);
}

// One row of the table: the store before, what the dialog shows, the edit and the button, then the
// expected store, log and signals. The rows are independent, since each starts with a fresh store
// and dialog.
struct DialogCase {
    const char* name;
    QVariantMap store;    // before the opening
    QString shown_hotkey; // what the editor shows when it opens
    bool shown_checked;
    std::function<void(SettingsDialog&)> edit;
    bool save;                           // "Сохранить", else "Отмена"
    std::optional<QString> hotkey_after; // none: the key stays absent
    std::optional<QString> startup_after;
    // Compared as a whole, so an extra record or another order fails too.
    std::vector<std::string> records;
    int hotkey_signals;
    // The values sent and not just their number, so a signal with the wrong state is noticed.
    QList<bool> startup_signals;
};

TEST(SettingsDialog, SavesOnlyWhatChanged) {
    const auto no_edit = [](SettingsDialog&) {};
    // Saving compares each value with the stored one and writes only differences. An untouched
    // default is therefore not written: the empty store shows "Ctrl+Space" but stays empty. The
    // stored text "ctrl+space" is shown as "Ctrl+Space", which differs as text, so even an
    // untouched save replaces it and announces the hotkey once.
    const DialogCase cases[] = {
        {"empty store, saved untouched",
         {},
         "Ctrl+Space",
         false,
         no_edit,
         true,
         std::nullopt,
         std::nullopt,
         {},
         0,
         {}},
        {"only the check box switched on",
         {},
         "Ctrl+Space",
         false,
         [](SettingsDialog& d) { d.startup_checkbox->click(); },
         true,
         std::nullopt,
         "true",
         {"INFO - Settings saved. Startup enabled: True"},
         0,
         {true}},
        {"only the check box switched off",
         {{"startup_enabled", true}},
         "Ctrl+Space",
         true,
         [](SettingsDialog& d) { d.startup_checkbox->click(); },
         true,
         std::nullopt,
         "false",
         {"INFO - Settings saved. Startup enabled: False"},
         0,
         {false}},
        {"hotkey entered again unchanged",
         {{"hotkey", "Ctrl+Alt+K"}},
         "Ctrl+Alt+K",
         false,
         [](SettingsDialog& d) {
             // The same keys are really typed again, so the editor has been used, yet its text
             // equals the stored one and nothing may be saved.
             press(d.key_sequence_edit, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
         },
         true,
         "Ctrl+Alt+K",
         std::nullopt,
         {},
         0,
         {}},
        {"editor cleared",
         {},
         "Ctrl+Space",
         false,
         [](SettingsDialog& d) { d.key_sequence_edit->clear(); },
         true,
         "",
         std::nullopt,
         {"INFO - Settings saved. New hotkey: "},
         1,
         {}},
        {"several chords",
         {{"hotkey", "F5"}},
         "F5",
         false,
         [](SettingsDialog& d) {
             // Keys that follow each other quickly are joined into one sequence by the editor, so
             // the two presses give "Ctrl+A, Ctrl+Shift+B" and not just the last chord.
             press(d.key_sequence_edit, Qt::Key_A, Qt::ControlModifier);
             press(d.key_sequence_edit, Qt::Key_B, Qt::ShiftModifier | Qt::ControlModifier);
         },
         true,
         "Ctrl+A, Ctrl+Shift+B",
         std::nullopt,
         {"INFO - Settings saved. New hotkey: Ctrl+A, Ctrl+Shift+B"},
         1,
         {}},
        {"stored text differing only in case is replaced",
         {{"hotkey", "ctrl+space"}},
         "Ctrl+Space",
         false,
         no_edit,
         true,
         "Ctrl+Space",
         std::nullopt,
         {"INFO - Settings saved. New hotkey: Ctrl+Space"},
         1,
         {}},
        {"cancelled after edits",
         {{"hotkey", "F5"}},
         "F5",
         false,
         [](SettingsDialog& d) {
             // Both values are edited, so cancelling has to discard the hotkey as well as the
             // check box.
             press(d.key_sequence_edit, Qt::Key_Q, Qt::ControlModifier);
             d.startup_checkbox->click();
         },
         false,
         "F5",
         std::nullopt,
         {},
         0,
         {}},
    };

    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is filled before the dialog exists, so whatever the dialog reads, at
        // construction or on loading, comes from this row.
        test::reset_store(c.store);
        test::LogCapture log;
        SettingsDialog dialog;
        log.clear(); // the icon record of construction is not this test's concern
        // The spies are in place before the settings are loaded, so a signal sent merely by
        // filling in the controls would be counted as well.
        QSignalSpy hotkey_spy(&dialog, &SettingsDialog::hotkey_changed_signal);
        QSignalSpy startup_spy(&dialog, &SettingsDialog::startup_setting_changed_signal);

        dialog.load_settings();
        EXPECT_EQ(dialog.key_sequence_edit->keySequence().toString(), c.shown_hotkey);
        EXPECT_EQ(dialog.startup_checkbox->isChecked(), c.shown_checked);

        run_modally(dialog, [&] {
            c.edit(dialog);
            (c.save ? dialog.save_button : dialog.cancel_button)->click();
        });

        EXPECT_EQ(dialog.result(), c.save ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(stored("hotkey"), c.hotkey_after);
        EXPECT_EQ(stored("startup_enabled"), c.startup_after);
        // The records are read before the second load_settings() call, so they cover the first
        // loading, the edit and the button.
        EXPECT_EQ(log.records(), c.records);
        EXPECT_EQ(hotkey_spy.count(), c.hotkey_signals);
        QList<bool> startup_args;
        for (const auto& args : startup_spy)
            startup_args.push_back(args.at(0).toBool());
        EXPECT_EQ(startup_args, c.startup_signals);

        // The next opening shows what is stored now, unsaved edits gone.
        dialog.load_settings();
        // Only an absent key falls back to the default. A hotkey stored as "" has a value, so the
        // editor must then come up empty.
        EXPECT_EQ(dialog.key_sequence_edit->keySequence().toString(),
                  c.hotkey_after.value_or("Ctrl+Space"));
        // An absent choice does not equal "true", so it is expected to show as unchecked, the same
        // as a stored "false".
        EXPECT_EQ(dialog.startup_checkbox->isChecked(), c.startup_after == "true");
    }
}

// A changed hotkey is stored, logged and handled before the check box and the
// stored choice are read; the autostart handler's message box comes up while
// the dialog is still open, and the choice stays stored although the entry was
// not written (this test program is not installed).
TEST(SettingsDialog, BothChangedInOrderWithTheBoxOverTheOpenDialog) {
    test::reset_store();
    test::LogCapture log;
    // The dialog's parent and the widget given to the autostart handler, so that the owner of the
    // message box can be told from the dialog.
    QWidget indicator;
    SettingsDialog dialog(&indicator);
    // Its timer keeps firing in the nested loop of the message box. Without it the handler would
    // wait for a click that nobody makes.
    test::ModalAnswerer answerer;

    std::optional<QString> hotkey_seen_by_receiver;
    std::optional<QString> startup_seen_by_receiver;
    std::size_t records_before_receiver = 0;
    // The receiver runs in the middle of saving, so it takes a snapshot of the store and the log
    // at that point for the checks below.
    QObject::connect(&dialog, &SettingsDialog::hotkey_changed_signal, [&] {
        hotkey_seen_by_receiver = stored("hotkey");
        startup_seen_by_receiver = stored("startup_enabled");
        records_before_receiver = log.records().size();
        // Only a check box read after this receiver sees the click.
        dialog.startup_checkbox->click();
    });
    bool dialog_open_for_the_box = false;
    std::size_t boxes_answered_inside = 0;
    QObject::connect(&dialog, &SettingsDialog::startup_setting_changed_signal, [&](bool enabled) {
        dialog_open_for_the_box = dialog.isVisible();
        // Called from within the signal, as a direct receiver, so the save cannot go on until the
        // box has been answered.
        handle_startup_setting_change(&indicator, enabled);
        boxes_answered_inside = answerer.boxes().size();
    });

    dialog.load_settings();
    // Drops the records of building and loading the dialog, so the counts start with the save.
    log.clear();
    run_modally(dialog, [&] {
        // Only the hotkey is edited here. The check box is switched by the receiver above, so a
        // stored "true" proves that the box was read after the hotkey had been handled.
        press(dialog.key_sequence_edit, Qt::Key_F6, Qt::NoModifier);
        dialog.save_button->click();
    });

    EXPECT_EQ(hotkey_seen_by_receiver, "F6");
    // The startup choice had not been stored yet when the hotkey was announced.
    EXPECT_EQ(startup_seen_by_receiver, std::nullopt);
    // The one record is the hotkey's own "Settings saved" line, so logging comes before
    // announcing.
    EXPECT_EQ(records_before_receiver, 1u);
    EXPECT_EQ(stored("startup_enabled"), "true");
    EXPECT_EQ(log.records(), (std::vector<std::string>{
                                 "INFO - Settings saved. New hotkey: F6",
                                 "INFO - Settings saved. Startup enabled: True",
                                 "INFO - Handling startup setting change. Enabled: True",
                                 "WARNING - Running as script, registry modification skipped.",
                             }));
    EXPECT_TRUE(dialog_open_for_the_box);
    // Counted right after the handler returned: the box had come up and been closed before the
    // dialog carried on.
    EXPECT_EQ(boxes_answered_inside, 1u);
    // An assertion and not an expectation, because the next line reads the first box.
    ASSERT_EQ(answerer.boxes().size(), 1u);
    const test::SeenBox& box = answerer.boxes()[0];
    EXPECT_EQ(box.title, "Информация");
    EXPECT_EQ(box.text, "Настройка автозапуска применится только для установленной версии "
                        "приложения (запущенной из .exe файла).");
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.parent, &indicator);
    EXPECT_TRUE(dialog.result() == QDialog::Accepted);
    // No autostart entry was written, although the choice itself is stored as "true".
    EXPECT_TRUE(std::filesystem::is_empty(test::QtEnvironment::config_home() / "autostart"));
}

// A store that cannot be written: each changed value is still announced, so
// the running program uses it, but instead of "Settings saved" the log names
// the store and the reason, and one warning box over the dialog says the
// change lasts only until a restart.
TEST(SettingsDialog, ReportsChangesTheStoreCouldNotKeep) {
    const struct {
        const char* name;
        test::Breakage breakage;
    } stores[] = {
        {"a file where the folder belongs", test::Breakage::FileForFolder},
        {"a folder where the file belongs", test::Breakage::FolderForFile},
    };
    const struct {
        const char* name;
        bool hotkey;
        bool startup;
    } edits[] = {
        {"hotkey", true, false},
        {"check box", false, true},
        {"both", true, true},
    };

    for (const auto& store : stores) {
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(store.name) + ", " + edit.name);
            // The reset needs a store that still works, so it comes before the breaking. At the
            // end of the round the dialog and the log capture go first, and BrokenStore then puts
            // back a working store for the next one.
            test::reset_store();
            test::BrokenStore broken(store.breakage);
            const std::string file = test::BrokenStore::file();
            test::LogCapture log;
            SettingsDialog dialog;
            test::ModalAnswerer answerer;
            QSignalSpy startup_spy(&dialog, &SettingsDialog::startup_setting_changed_signal);
            // A list and not a single value, so it shows how often the signal came as well as what
            // could be read at that moment.
            std::vector<std::optional<QString>> hotkey_seen_by_receiver;
            QObject::connect(&dialog, &SettingsDialog::hotkey_changed_signal,
                             [&] { hotkey_seen_by_receiver.push_back(stored("hotkey")); });

            dialog.load_settings();
            log.clear();
            run_modally(dialog, [&] {
                if (edit.hotkey)
                    press(dialog.key_sequence_edit, Qt::Key_F6, Qt::NoModifier);
                if (edit.startup)
                    dialog.startup_checkbox->click();
                dialog.save_button->click();
            });

            // The expected records are built in the order of saving, hotkey first. With both
            // values edited there are two error records, but still only one box.
            std::vector<std::string> records;
            for (const char* key : {"hotkey", "startup_enabled"})
                if (std::string(key) == "hotkey" ? edit.hotkey : edit.startup)
                    records.push_back("ERROR - Could not save setting '" + std::string(key) +
                                      "' to '" + file +
                                      "': access error, the store cannot be written.");
            EXPECT_EQ(log.records(), records);

            // The receiver can read "F6" although the file was not written: QSettings handles for
            // the same file within one process share their values in memory.
            EXPECT_EQ(hotkey_seen_by_receiver, edit.hotkey
                                                   ? std::vector<std::optional<QString>>{"F6"}
                                                   : std::vector<std::optional<QString>>{});
            QList<bool> startup_args;
            for (const auto& args : startup_spy)
                startup_args.push_back(args.at(0).toBool());
            EXPECT_EQ(startup_args, edit.startup ? QList<bool>{true} : QList<bool>{});

            // The failures are gathered into one warning: editing both values must not bring up
            // two boxes.
            ASSERT_EQ(answerer.boxes().size(), 1u);
            const test::SeenBox& box = answerer.boxes()[0];
            EXPECT_EQ(box.title, "Ошибка");
            EXPECT_EQ(box.text, "Не удалось сохранить настройки в " + QString::fromStdString(file) +
                                    ".\nИзменения действуют только до перезапуска программы.");
            EXPECT_EQ(box.icon, QMessageBox::Warning);
            // This box belongs to the dialog itself, unlike the autostart message, whose parent is
            // the widget passed to the handler.
            EXPECT_EQ(box.parent, &dialog);
            // A failed write does not keep the dialog open: the values are in use, so it closes as
            // accepted.
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
}

TEST(SettingsDialog, ShowsItsControlsTopToBottomUnderItsTitle) {
    test::reset_store();
    SettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Настройки Murvela (v.1.0.2)");
    EXPECT_EQ(dialog.minimumWidth(), 300);
    EXPECT_EQ(dialog.startup_checkbox->text(), "Запускать при старте Windows");
    EXPECT_EQ(dialog.save_button->text(), "Сохранить");
    EXPECT_EQ(dialog.cancel_button->text(), "Отмена");
    // The search covers children at every depth, so a second label anywhere in the dialog would
    // fail the count.
    const auto labels = dialog.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Горячая клавиша активации:");
    // The positions compared below are relative to each widget's parent, so the label has to sit
    // directly in the dialog.
    EXPECT_EQ(labels[0]->parentWidget(), &dialog);

    dialog.show();
    // The layout gives the controls their final places when the dialog is shown, so the geometry
    // is read only after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QWidget* order[] = {labels[0], dialog.key_sequence_edit, dialog.startup_checkbox,
                              dialog.save_button, dialog.cancel_button};
    // Each control must start no higher than the last pixel row of the one before it. QRect counts
    // that row as part of the widget: one with top 0 and height 20 has bottom 19, so a neighbour
    // directly below starts at 20.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_GE(order[i]->geometry().top(), order[i - 1]->geometry().bottom()) << i;
    // Equal left edges, and a button as wide as the editor, show that the buttons are stacked in
    // the column and not placed side by side.
    EXPECT_EQ(dialog.save_button->geometry().left(), dialog.cancel_button->geometry().left());
    EXPECT_EQ(dialog.save_button->width(), dialog.key_sequence_edit->width());
    dialog.hide();
}

} // namespace
