// The floating indicator: a small frameless, translucent, always-on-top tool
// window that shows whether a dictation is running, with its tray icon.
//
// The class is split by concern over several files:
//   murvela.cpp      construction, set-up, activate/deactivate, _update_visual_state
//   pulse.cpp        pulse_widget, _on_pulse_finished, _get_target_geometry_and_color
//   bars.cpp         the level timer, the level poll, the bar model slot, paintEvent
//   interaction.cpp  hover, drag, saved position, keys, close
//   tray.cpp         the tray icon, its menu and the hide/show toggle
// The arithmetic lives Qt-widget-free in bar_model.h and geometry.h.
//
// There is one instance per process, made at start-up and never destroyed.
// Its fields are public: several files and the settings subsystem work on
// them, and tests observe them.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWidget>

#include "core/constants.h"

class QAction;
class QPropertyAnimation;
class QSequentialAnimationGroup;
class QTimer;

namespace murvela {

class SettingsDialog;

// Recognition state of the indicator.
enum class IndicatorState { Idle, Active };

class Murvela : public QWidget {
    Q_OBJECT
    Q_PROPERTY(
        QColor _animated_bg_color READ animated_bg_color WRITE set_animated_bg_color USER true)

  public:
    Murvela();
    ~Murvela() override;

    // Fields, in the order in which construction makes them.
    SettingsDialog* settings_dialog = nullptr;
    QSystemTrayIcon* tray_icon = nullptr;
    IndicatorState _state = IndicatorState::Idle;
    bool _is_hovering = false;
    std::array<double, NUM_BARS> _bar_heights{};
    double _current_level = 0.0;
    std::optional<QPoint> _drag_pos;
    // The state animations have no Qt parent; the window holds them.
    std::unique_ptr<QPropertyAnimation> geometry_animation;
    QColor _current_bg_color;
    std::unique_ptr<QPropertyAnimation> color_animation;
    QSequentialAnimationGroup* pulse_animation_group = nullptr;
    QTimer* bar_update_timer = nullptr;
    QAction* toggle_action = nullptr;

    // Set-up steps, each called once by the constructor.
    void setupUI();
    void setupState();
    void setupAnimation();
    void setupAudioProcessing();
    void setupTrayIcon();
    void _load_initial_position();
    void _center_window();

    // Retargets the look from _state and _is_hovering.
    void _update_visual_state();

    // The rectangle and colour of either look about the integer centre of the
    // current geometry.
    std::pair<QRect, QColor> _get_target_geometry_and_color(bool is_visually_active) const;

    QColor animated_bg_color() const { return _current_bg_color; }
    void set_animated_bg_color(const QColor& color);

  signals:
    void _bars_need_update(double level);

  public slots:
    void activate_widget();
    void deactivate_widget();
    void pulse_widget(int pulses = 2);
    void toggle_visibility();
    void on_tray_icon_activated(QSystemTrayIcon::ActivationReason reason);

    // --- settings subsystem slots (defined in settings/murvela_settings.cpp) ---
    // Opens the settings dialog modally, made on first use and then kept.
    void show_settings();
    // Writes or deletes the autostart entry for a saved autostart choice.
    void handle_startup_setting_change(bool enabled);
    // --- end of settings subsystem slots ---

    void _check_audio_queue();
    void _update_bar_heights_and_repaint(double level);
    void _on_pulse_finished();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The one indicator window of the process, made by start-up and never destroyed.
extern Murvela* widget;

} // namespace murvela
