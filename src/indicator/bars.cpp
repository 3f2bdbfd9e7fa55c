// The level bars: the 30 ms level poll, the bar model slot and painting.
#include <QPainter>
#include <QTimer>

#include "core/shared_objects.h"
#include "indicator/bar_model.h"
#include "indicator/geometry.h"
#include "indicator/murvela.h"

namespace murvela {

namespace {

constexpr int POLL_INTERVAL_MS = 30;

} // namespace

// The timer is a child of the widget and is deleted with it. The signal links the two halves: the
// poll emits a level, and the slot steps the bars.
void Murvela::setupAudioProcessing() {
    bar_update_timer = new QTimer(this);
    connect(bar_update_timer, &QTimer::timeout, this, &Murvela::_check_audio_queue);
    bar_update_timer->start(POLL_INTERVAL_MS);
    connect(this, &Murvela::_bars_need_update, this, &Murvela::_update_bar_heights_and_repaint);
}

void Murvela::_check_audio_queue() {
    std::optional<double> newest;
    // Empties the queue and keeps the last level, so a burst between two ticks moves the bars once
    // and no backlog builds up.
    while (auto level = audio_level_queue.try_take())
        newest = *level;
    const auto outcome =
        bars::poll_tick(newest, _state == IndicatorState::Active, _current_level, _bar_heights);
    _current_level = outcome.current_level;
    if (outcome.emitted)
        emit _bars_need_update(*outcome.emitted);
}

// Reads the height at each step, so the targets follow the window when its size changes.
void Murvela::_update_bar_heights_and_repaint(double level) {
    if (bars::step_bars(_bar_heights, height(), level))
        update();
}

void Murvela::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);

    painter.setBrush(QBrush(_current_bg_color));
    const QRectF r = QRectF(rect());
    // Half the height as radius makes both ends semicircles.
    const double radius = r.height() / 2.0;
    painter.drawRoundedRect(r, radius, radius);

    // The background is already painted, so a window near its idle width shows just the plain
    // shape: 35 is not above 45, while 70 is.
    if (!bars::bars_visible(r.width()))
        return;
    const QColor bar_color_active = geometry::to_qcolor(BAR_ACTIVE_COLOR);
    const QColor bar_color_idle = geometry::to_qcolor(BAR_IDLE_COLOR);
    const bars::BarRow row = bars::bar_row(r.width(), r.height());
    for (int i = 0; i < NUM_BARS; ++i) {
        const double bar_h = std::max<double>(BAR_MIN_HEIGHT, _bar_heights[i]);
        painter.setBrush(bars::bar_is_raised(bar_h) ? bar_color_active : bar_color_idle);
        // Bars grow both ways from the centre line: height 10 in a window 16 high runs from y = 3
        // to y = 13.
        painter.drawRect(QRectF(r.left() + row.start_x + i * row.spacing,
                                row.center_y - bar_h / 2.0, row.bar_width, bar_h));
    }
}

} // namespace murvela
