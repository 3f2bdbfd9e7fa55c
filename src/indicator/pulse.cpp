// The pulse: grow to the active look and shrink back, a number of times.
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

#include "core/log.h"
#include "indicator/geometry.h"
#include "indicator/murvela.h"

namespace murvela {

namespace {

constexpr int PAUSE_DURATION_MS = 50;

// The animation gets no parent here; adding it to a group hands over ownership, and the group
// deletes it.
QPropertyAnimation* make_animation(QObject* target, const char* property, const QVariant& from,
                                   const QVariant& to, int duration, QEasingCurve::Type easing) {
    auto* anim = new QPropertyAnimation(target, property);
    anim->setStartValue(from);
    anim->setEndValue(to);
    anim->setDuration(duration);
    anim->setEasingCurve(easing);
    return anim;
}

} // namespace

std::pair<QRect, QColor> Murvela::_get_target_geometry_and_color(bool is_visually_active) const {
    return {geometry::look_about_integer_centre(geometry(), is_visually_active),
            geometry::look_color(is_visually_active)};
}

// Builds the whole run in advance from fixed endpoints and then starts it. With pulses = 2 the
// group holds expand, collapse, pause, expand, collapse; a count of zero or less adds nothing.
void Murvela::pulse_widget(int pulses) {
    if (pulse_animation_group->state() == QAbstractAnimation::Running) {
        log_debug("Pulse animation already running, stopping.");
        pulse_animation_group->stop();
    }
    // clear() also deletes the child groups of the previous run, which stay in the group after it
    // ends.
    pulse_animation_group->clear();

    const auto [idle_geo, idle_color] = _get_target_geometry_and_color(false);
    // Snapping to idle gives the first expansion its declared start. The active rectangle below is
    // worked out from geometry(), so it must be read after this call.
    if (geometry() != idle_geo)
        setGeometry(idle_geo);
    if (_current_bg_color != idle_color) {
        _current_bg_color = idle_color;
        update();
    }
    const auto [active_geo, active_color] = _get_target_geometry_and_color(true);

    // Growth takes 1.2 times as long as the collapse; the cast drops any fraction of a
    // millisecond.
    const int expand_duration = static_cast<int>(ANIMATION_DURATION_MS * 1.2);
    const int collapse_duration = ANIMATION_DURATION_MS;

    log_info("Starting pulse animation (" + std::to_string(pulses) + " pulses).");
    for (int i = 0; i < pulses; ++i) {
        auto* expand_group = new QParallelAnimationGroup;
        expand_group->addAnimation(make_animation(this, "geometry", idle_geo, active_geo,
                                                  expand_duration, QEasingCurve::OutCubic));
        expand_group->addAnimation(make_animation(this, "_animated_bg_color", idle_color,
                                                  active_color, expand_duration,
                                                  QEasingCurve::OutCubic));
        pulse_animation_group->addAnimation(expand_group);

        auto* collapse_group = new QParallelAnimationGroup;
        collapse_group->addAnimation(make_animation(this, "geometry", active_geo, idle_geo,
                                                    collapse_duration, QEasingCurve::InCubic));
        collapse_group->addAnimation(make_animation(this, "_animated_bg_color", active_color,
                                                    idle_color, collapse_duration,
                                                    QEasingCurve::InCubic));
        pulse_animation_group->addAnimation(collapse_group);

        // Pauses only separate pulses: with pulses = 2, i = 0 adds one and i = 1 does not.
        if (i < pulses - 1)
            pulse_animation_group->addPause(PAUSE_DURATION_MS);
    }
    pulse_animation_group->start();
}

// Settles the exact idle look at the end of a run, unless hover or recognition calls for the
// active one. The colour is assigned directly, past the setter, so update() has to be called here.
void Murvela::_on_pulse_finished() {
    log_info("Pulse animation finished.");
    if (!_is_hovering && _state != IndicatorState::Active) {
        const auto [idle_geo, idle_color] = _get_target_geometry_and_color(false);
        setGeometry(idle_geo);
        _current_bg_color = idle_color;
        update();
    } else {
        log_debug("Pulse finished while the window is active through hover or recognition.");
    }
}

} // namespace murvela
