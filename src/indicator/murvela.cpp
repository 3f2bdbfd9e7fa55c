// Construction, the two looks and the switch between them.
#include "indicator/murvela.h"

#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include "core/log.h"
#include "core/progress.h"
#include "indicator/bar_model.h"
#include "indicator/geometry.h"
#include "recognition/recognition_thread.h"
#include "settings/settings_dialog.h"

namespace murvela {

namespace {

std::string rect_text(const QRect& r) {
    return "QRect(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " +
           std::to_string(r.width()) + ", " + std::to_string(r.height()) + ")";
}

// Starts from a std::string: GCC 12 at -O3 warns falsely (-Wrestrict) on a
// literal added to a temporary string.
std::string color_text(const QColor& c) {
    return std::string("(") + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " +
           std::to_string(c.blue()) + ", " + std::to_string(c.alpha()) + ")";
}

} // namespace

Murvela* widget = nullptr;

// setupUI gives the window its idle size before the later steps run, and setupAnimation must
// finish before anything reaches _update_visual_state, which uses both state animations.
Murvela::Murvela() : QWidget(nullptr) {
    settings_dialog = nullptr;
    tray_icon = nullptr;
    setupUI();
    setupState();
    setupAnimation();
    setupAudioProcessing();
    setupTrayIcon();
    _load_initial_position();
}

// Defined here because the header only forward-declares QPropertyAnimation, and the unique_ptr
// members need the complete type to delete it.
Murvela::~Murvela() = default;

void Murvela::setupUI() {
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_Hover, true);
    setGeometry(100, 100, IDLE_WIDTH, IDLE_HEIGHT);
}

void Murvela::setupState() {
    _state = IndicatorState::Idle;
    _is_hovering = false;
    _bar_heights = bars::flat_bars();
    _current_level = 0.0;
    _drag_pos.reset();
}

void Murvela::setupAnimation() {
    geometry_animation = std::make_unique<QPropertyAnimation>(this, "geometry");
    geometry_animation->setDuration(ANIMATION_DURATION_MS);
    geometry_animation->setEasingCurve(QEasingCurve::OutCubic);

    _current_bg_color = geometry::look_color(false);

    // The name has to match the Q_PROPERTY in the header: Qt looks it up by string at run time,
    // and the animation then writes through set_animated_bg_color, which also schedules a repaint.
    color_animation = std::make_unique<QPropertyAnimation>(this, "_animated_bg_color");
    color_animation->setDuration(ANIMATION_DURATION_MS);
    color_animation->setEasingCurve(QEasingCurve::OutCubic);

    // Unlike the two animations above, the group has the window as Qt parent and is deleted with
    // it. Its finished signal comes when a run reaches its end, not when pulse_widget stops it
    // midway.
    pulse_animation_group = new QSequentialAnimationGroup(this);
    connect(pulse_animation_group, &QAbstractAnimation::finished, this,
            &Murvela::_on_pulse_finished);
}

void Murvela::set_animated_bg_color(const QColor& color) {
    _current_bg_color = color;
    update();
}

void Murvela::activate_widget() {
    if (_state != IndicatorState::Idle)
        return;
    // The hotkey pressed into the settings dialog's hotkey editor is the user
    // choosing a hotkey, not dictating: the dictation's Ctrl+V would land in
    // the editor and be recorded as the new hotkey.
    if (settings_dialog && settings_dialog->hotkey_editor_has_focus()) {
        log_info("Hotkey pressed in the settings dialog's hotkey editor, no dictation started.");
        return;
    }
    progress("GUI: State -> Active (Recognition ON)");
    _state = IndicatorState::Active;
    _update_visual_state();
    start_recognition_thread();
}

void Murvela::deactivate_widget() {
    if (_state != IndicatorState::Active)
        return;
    progress("GUI: State -> Idle (Recognition OFF)");
    _state = IndicatorState::Idle;
    _update_visual_state();
    stop_recognition_thread();
}

void Murvela::_update_visual_state() {
    const bool is_visually_active = _state == IndicatorState::Active || _is_hovering;
    const QColor target_color = geometry::look_color(is_visually_active);
    const QRect target_geometry = geometry::look_about_exact_centre(geometry(), is_visually_active);

    // A running animation is judged by where it is heading, not by where it is now; otherwise a
    // call midway towards the same look would see a difference and restart it.
    const QRect current_target_geom = geometry_animation->state() == QAbstractAnimation::Running
                                          ? geometry_animation->endValue().toRect()
                                          : geometry();
    if (target_geometry != current_target_geom) {
        log_debug("GUI: Animating geometry to " + rect_text(target_geometry));
        // start() does nothing on a running animation, so it is stopped first. Starting from the
        // present geometry lets a reversal midway, such as the pointer leaving during growth, turn
        // round without a jump.
        geometry_animation->stop();
        geometry_animation->setStartValue(geometry());
        geometry_animation->setEndValue(target_geometry);
        geometry_animation->start();
    }

    const QColor current_target_color = color_animation->state() == QAbstractAnimation::Running
                                            ? color_animation->endValue().value<QColor>()
                                            : _current_bg_color;
    if (target_color != current_target_color) {
        log_debug("GUI: Animating color to " + color_text(target_color));
        color_animation->stop();
        color_animation->setStartValue(_current_bg_color);
        color_animation->setEndValue(target_color);
        color_animation->start();
    }

    // Sent even if neither animation was restarted. Deactivating while the pointer still hovers
    // keeps the active look, so this is skipped then.
    if (!is_visually_active)
        emit _bars_need_update(0.0);
}

} // namespace murvela
