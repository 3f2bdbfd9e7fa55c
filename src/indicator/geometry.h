// The indicator's rectangles as plain functions of QtCore types: the two
// looks, the two ways of centring a look on the current window, centring on
// a work area, and the choice of the start position from the stored values.
#pragma once

#include <optional>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QVariant>

#include "core/constants.h"

namespace murvela::geometry {

// A configured RGBA colour as a QColor.
QColor to_qcolor(const Rgba& rgba);

// Size of the idle or the active look, in floating point (35 x 8 or 70 x 16).
QSizeF look_size(bool active);
// Colour of the idle or the active look.
QColor look_color(bool active);

// The look placed about the exact centre (x + w / 2, y + h / 2) of current,
// rounded with QRectF::toRect. Used by the state animations.
QRect look_about_exact_centre(const QRect& current, bool active);

// The look placed about QRect::center() of current, the integer centre,
// rounded with QRectF::toRect. Used by the pulse.
QRect look_about_integer_centre(const QRect& current, bool active);

// current moved so that its integer centre is that of the work area.
QRect centred_in(const QRect& current, const QRect& work_area);

// What the stored window position asks for at start.
struct StartPosition {
    enum class Kind {
        NotSaved, // a key is absent: centre
        Invalid,  // a value is not a whole number: centre
        Outside,  // the corner is outside the work area: centre
        Restore,  // move the window's corner to point
    } kind;
    QPoint point; // the stored corner, for Outside and Restore
};

// saved_x and saved_y are the stored values, invalid when the key is absent.
StartPosition choose_start_position(const QVariant& saved_x, const QVariant& saved_y,
                                    const QRect& work_area);

// A stored value as a whole number: an integer, a floating-point number
// (truncated towards zero) or text holding a decimal whole number. None for
// anything else, text that is not a whole number included.
std::optional<int> stored_int(const QVariant& value);

} // namespace murvela::geometry
