#include "settings/startup_setting_change.h"

#include <string>

#include <QMessageBox>

#include "core/log.h"
#include "core/resources.h"
#include "settings/autostart.h"

namespace murvela {

namespace {

// Returns string literals, so the pointer stays valid; the words match those save_settings logs.
const char* state_word(bool b) {
    return b ? "True" : "False";
}

} // namespace

void handle_startup_setting_change(QWidget* parent, bool enabled) {
    log_info(std::string("Handling startup setting change. Enabled: ") + state_word(enabled));
    // Checked first, so a run that is not frozen never touches the autostart entry. No settings
    // are written here, so the saved choice stands after an early return.
    if (!is_frozen()) {
        log_warning("Running as script, registry modification skipped.");
        QMessageBox::information(parent, QStringLiteral("Информация"),
                                 QStringLiteral("Настройка автозапуска применится только для "
                                                "установленной версии приложения (запущенной из "
                                                ".exe файла)."));
        return;
    }

    const std::string exe_path = get_executable_path();
    log_info(std::string("Handling startup change (") + state_word(enabled) +
             ") for executable: " + exe_path);
    if (exe_path.empty()) {
        log_error("Could not determine executable path.");
        QMessageBox::warning(parent, QStringLiteral("Ошибка"),
                             QStringLiteral("Не удалось определить путь к исполняемому файлу для "
                                            "добавления в автозагрузку."));
        return;
    }

    // Fetched once for both failure messages below, which point the user to the log for details.
    const QString log_path = QString::fromStdString(log_file_path());
    if (enabled) {
        if (!add_to_startup(exe_path))
            QMessageBox::warning(
                parent, QStringLiteral("Ошибка"),
                QStringLiteral(
                    "Не удалось добавить приложение в автозагрузку. Проверьте лог-файл: ") +
                    log_path);
    } else {
        if (!remove_from_startup())
            QMessageBox::warning(
                parent, QStringLiteral("Ошибка"),
                QStringLiteral(
                    "Не удалось удалить приложение из автозагрузки. Проверьте лог-файл: ") +
                    log_path);
    }
}

} // namespace murvela
