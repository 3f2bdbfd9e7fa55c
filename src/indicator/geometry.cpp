#include "indicator/geometry.h"

#include <cmath>
#include <limits>

#include <QRectF>

#include "core/constants.h"

namespace murvela::geometry {

namespace {

// Size and centre stay in floating point until the end, so rounding happens once.
QRect look_about(QPointF centre, bool active) {
    QRectF target_rect(QPointF(0, 0), look_size(active));
    target_rect.moveCenter(centre);
    return target_rect.toRect();
}

} // namespace

QColor to_qcolor(const Rgba& c) {
    return QColor(c[0], c[1], c[2], c[3]);
}

QSizeF look_size(bool active) {
    if (active)
        return QSizeF(IDLE_WIDTH * ACTIVE_SCALE_FACTOR, IDLE_HEIGHT * ACTIVE_SCALE_FACTOR);
    return QSizeF(IDLE_WIDTH, IDLE_HEIGHT);
}

QColor look_color(bool active) {
    return to_qcolor(active ? ACTIVE_COLOR : IDLE_COLOR);
}

QRect look_about_exact_centre(const QRect& current, bool active) {
    return look_about(QRectF(current).center(), active);
}

// QRect::center() rounds down to a pixel. For a 35 x 8 window at (100, 100) it is (117, 103),
// where the exact centre is (117.5, 104), so the two variants can end a pixel apart.
QRect look_about_integer_centre(const QRect& current, bool active) {
    return look_about(QPointF(current.center()), active);
}

QRect centred_in(const QRect& current, const QRect& work_area) {
    QRect moved = current;
    moved.moveCenter(work_area.center());
    return moved;
}

// Goes by the type actually held, because QSettings may hand a number back as text, as with INI
// files. A bool falls to the default and gives none.
std::optional<int> stored_int(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short: {
        const qlonglong v = value.toLongLong();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(v);
    }
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort: {
        const qulonglong v = value.toULongLong();
        // An unsigned value cannot be too low, so the upper bound is enough.
        if (v > static_cast<qulonglong>(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<int>(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // 12.9 becomes 12 and -3.7 becomes -3. NaN, infinities and values outside int are refused
        // before the cast, which would be undefined for them.
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(d);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        // Surrounding spaces are allowed, but "12.5", empty text and numbers too big for int leave
        // ok false.
        const int v = value.toString().trimmed().toInt(&ok, 10);
        if (!ok)
            return std::nullopt;
        return v;
    }
    default:
        return std::nullopt;
    }
}

StartPosition choose_start_position(const QVariant& saved_x, const QVariant& saved_y,
                                    const QRect& work_area) {
    using Kind = StartPosition::Kind;
    // One absent value is enough for NotSaved, even when the other is unreadable.
    if (!saved_x.isValid() || !saved_y.isValid())
        return {Kind::NotSaved, {}};
    const auto x = stored_int(saved_x);
    const auto y = stored_int(saved_y);
    if (!x || !y)
        return {Kind::Invalid, {}};
    const QPoint point(*x, *y);
    // Tests the corner alone, so a restored window may still reach past the edge. An empty work
    // area contains no point and gives Outside.
    return {work_area.contains(point) ? Kind::Restore : Kind::Outside, point};
}

} // namespace murvela::geometry
