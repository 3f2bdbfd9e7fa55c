// Stands in for the installed program in the autostart tests: with "on" or
// "off" it runs the indicator's reaction to a saved autostart choice, with
// "dialog" it builds the settings dialog. Every message box is answered and
// printed as "box: <title> | <text>"; the log goes where the program's goes.
#include <cstdio>
#include <string>

#include <QApplication>

#include "core/log.h"
#include "modal_answerer.h"
#include "settings/settings_dialog.h"
#include "settings/startup_setting_change.h"

int main(int argc, char** argv) {
    std::string error;
    if (!murvela::open_log(error)) {
        std::fprintf(stderr, "log: %s\n", error.c_str());
        return 2;
    }
    QApplication::setOrganizationName(QStringLiteral("MyCompany"));
    QApplication::setApplicationName(QStringLiteral("Murvela"));
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";

    murvela::test::ModalAnswerer answerer;
    if (mode == "dialog") {
        murvela::SettingsDialog dialog;
        std::printf("icon: %s\n", dialog.testAttribute(Qt::WA_SetWindowIcon) ? "set" : "default");
    } else if (mode == "on" || mode == "off") {
        QWidget indicator;
        murvela::handle_startup_setting_change(&indicator, mode == "on");
    } else {
        std::fprintf(stderr, "usage: %s on|off|dialog\n", argv[0]);
        return 2;
    }
    for (const auto& box : answerer.boxes())
        std::printf("box: %s | %s\n", box.title.toStdString().c_str(),
                    box.text.toStdString().c_str());
    return 0;
}
