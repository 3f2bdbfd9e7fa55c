// Direct interaction: hover, the left-button drag and the stored position,
// Escape and close requests.
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>

#include "core/log.h"
#include "indicator/geometry.h"
#include "indicator/murvela.h"
#include "settings/settings_store.h"

namespace murvela {

namespace {

const QString KEY_POS_X = QStringLiteral("window_pos_x");
const QString KEY_POS_Y = QStringLiteral("window_pos_y");
const QString SHOW_TEXT = QStringLiteral("Показать виджет");

QPoint cursor_position(const QMouseEvent* event) {
    return event->globalPosition().toPoint();
}

} // namespace

void Murvela::enterEvent(QEnterEvent* event) {
    _is_hovering = true;
    _update_visual_state();
    QWidget::enterEvent(event);
}

void Murvela::leaveEvent(QEvent* event) {
    _is_hovering = false;
    _update_visual_state();
    QWidget::leaveEvent(event);
}

void Murvela::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Keeps the distance from the window's corner to the cursor: a window at (100, 50) gripped at
    // (110, 55) stores (10, 5). The frame's corner is used because move() places the frame.
    _drag_pos = cursor_position(event) - frameGeometry().topLeft();
    event->accept();
}

void Murvela::mouseMoveEvent(QMouseEvent* event) {
    // A press exactly on the top-left pixel stores (0, 0); that is a drag too.
    if (event->buttons() != Qt::LeftButton || !_drag_pos)
        return;
    move(cursor_position(event) - *_drag_pos);
    event->accept();
}

void Murvela::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (_drag_pos) {
        QSettings settings;
        const QPoint current_pos = pos();
        settings.setValue(KEY_POS_X, current_pos.x());
        settings.setValue(KEY_POS_Y, current_pos.y());
        write_settings_out(settings, "window position");
    }
    _drag_pos.reset();
    event->accept();
}

// Moves the window to the stored corner if that lies in the primary screen's work area, and
// centres it otherwise. The settings keys are those that mouseReleaseEvent writes.
void Murvela::_load_initial_position() {
    using Kind = geometry::StartPosition::Kind;
    QSettings settings;
    const QVariant saved_x = settings.value(KEY_POS_X);
    const QVariant saved_y = settings.value(KEY_POS_Y);
    QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen the rectangle is empty, so a readable position counts as Outside.
    const QRect work_area = primary ? primary->availableGeometry() : QRect();
    const auto choice = geometry::choose_start_position(saved_x, saved_y, work_area);
    switch (choice.kind) {
    case Kind::NotSaved:
        log_info("No saved position found, centering window.");
        break;
    case Kind::Invalid:
        log_error("Error loading saved position, centering instead.");
        break;
    case Kind::Outside:
    case Kind::Restore:
        log_info("Loading saved position: x=" + std::to_string(choice.point.x()) +
                 ", y=" + std::to_string(choice.point.y()));
        if (choice.kind == Kind::Restore) {
            move(choice.point);
            // Returns before the centring below, which would undo the move.
            return;
        }
        log_warning("Saved position is outside screen bounds, centering instead.");
        break;
    }
    _center_window();
}

// Uses the screen the window is on, which need not be the primary one. The size is kept, and
// without a screen the window stays where it is.
void Murvela::_center_window() {
    QScreen* s = screen();
    if (!s)
        return;
    setGeometry(geometry::centred_in(geometry(), s->availableGeometry()));
}

void Murvela::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Hides the window without a close event, so closeEvent does not run and the action's text
        // must be changed here.
        setVisible(false);
        toggle_action->setText(SHOW_TEXT);
        return;
    }
    QWidget::keyPressEvent(event);
}

// While the tray icon shows, a close request only hides the window. Ignoring the event stops Qt
// from closing it; without a visible icon the default handling goes ahead, as the tray could not
// bring the window back.
void Murvela::closeEvent(QCloseEvent* event) {
    if (tray_icon && tray_icon->isVisible()) {
        hide();
        toggle_action->setText(SHOW_TEXT);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace murvela
