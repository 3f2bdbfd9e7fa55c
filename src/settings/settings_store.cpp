#include "settings/settings_store.h"

#include "core/log.h"

namespace murvela {

std::string settings_status_text(QSettings::Status status) {
    switch (status) {
    case QSettings::NoError:
        return "no error";
    case QSettings::AccessError:
        return "access error, the store cannot be written";
    case QSettings::FormatError:
        return "format error, the stored settings cannot be parsed";
    }
    return "unknown error " + std::to_string(int(status));
}

bool write_settings_out(QSettings& settings, const std::string& what) {
    settings.sync();
    // The status keeps the first error the handle met, on reading or writing.
    const QSettings::Status status = settings.status();
    if (status == QSettings::NoError)
        return true;
    log_error("Could not save " + what + " to '" + settings.fileName().toStdString() +
              "': " + settings_status_text(status) + ".");
    return false;
}

} // namespace murvela
