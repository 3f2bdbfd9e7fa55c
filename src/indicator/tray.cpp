// The tray icon, its menu and the hide/show toggle.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QStyle>

#include "core/progress.h"
#include "core/resources.h"
#include "indicator/murvela.h"

namespace murvela {

void Murvela::setupTrayIcon() {
    const std::string icon_path = resource_path("assets/icon.svg");
    QIcon icon(QString::fromStdString(icon_path));
    if (icon.isNull()) {
        progress("Warning: Failed to load icon from '" + icon_path +
                 "'. Using fallback standard icon.");
        const QIcon standard_icon = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);
        if (standard_icon.isNull()) {
            progress("ERROR: Failed to load even the standard fallback icon!");
            icon = QIcon();
        } else {
            icon = standard_icon;
        }
    } else {
        progress("Successfully loaded icon from '" + icon_path + "'");
    }

    tray_icon = new QSystemTrayIcon(icon, this);
    tray_icon->setToolTip(QStringLiteral("Murvela"));

    auto* menu = new QMenu(this);
    toggle_action = new QAction(QStringLiteral("Скрыть виджет"), this);
    connect(toggle_action, &QAction::triggered, this, &Murvela::toggle_visibility);
    menu->addAction(toggle_action);

    auto* settings_action = new QAction(QStringLiteral("Настройки"), this);
    // --- settings subsystem: connect settings_action's triggered to show_settings here ---
    connect(settings_action, &QAction::triggered, this, &Murvela::show_settings);
    // --- end of settings subsystem ---
    menu->addAction(settings_action);

    menu->addSeparator();

    auto* quit_action = new QAction(QStringLiteral("Выход"), this);
    // exit(0) rather than quit(): Qt's quit() first asks every top-level
    // window to close and gives up when one refuses, which this window does
    // while the tray icon shows; the exit entry must always end the loop.
    connect(quit_action, &QAction::triggered, QApplication::instance(),
            [] { QCoreApplication::exit(0); });
    menu->addAction(quit_action);

    tray_icon->setContextMenu(menu);
    tray_icon->show();
    connect(tray_icon, &QSystemTrayIcon::activated, this, &Murvela::on_tray_icon_activated);
}

void Murvela::toggle_visibility() {
    setVisible(!isVisible());
    toggle_action->setText(isVisible() ? QStringLiteral("Скрыть виджет")
                                       : QStringLiteral("Показать виджет"));
    if (isVisible())
        pulse_widget();
}

void Murvela::on_tray_icon_activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick)
        toggle_visibility();
}

} // namespace murvela
