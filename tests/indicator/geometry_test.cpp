/*
 * Checks the indicator's rectangle arithmetic without creating a window: switching between the
 * idle and active size about a centre, centring in the work area, and judging a stored position.
 * The expected values pin down each half pixel, since the sizes 35 and 70 do not share an integer
 * centre. Rectangles are compared as text, so a failure shows x, y, width and height.
 */
#include <gtest/gtest.h>

#include <QString>

#include "indicator/geometry.h"

using namespace murvela::geometry;
using Kind = StartPosition::Kind;

namespace {

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) +
           "," + std::to_string(r.height());
}

} // namespace

// The state animations centre on the exact centre, the pulse on QRect's
// integer centre; the same window can get looks one pixel apart.
TEST(Geometry, TheTwoCentringRules) {
    // In the first case the exact centre is 117.5, and 117.5 - 35 = 82.5 rounds to 83. QRect's
    // centre is (100 + 134) / 2 = 117, which gives 82. The integer rule also lifts an idle window
    // whose size does not change from y 100 to 99.
    struct Case {
        QRect current;
        bool active;
        QRect exact, integer;
    } cases[] = {
        {{100, 100, 35, 8}, true, {83, 96, 70, 16}, {82, 95, 70, 16}},
        {{100, 100, 35, 8}, false, {100, 100, 35, 8}, {100, 99, 35, 8}},
        {{100, 99, 35, 8}, true, {83, 95, 70, 16}, {82, 94, 70, 16}},
        {{83, 96, 70, 16}, false, {101, 100, 35, 8}, {100, 99, 35, 8}},
        // Negative: qRound rounds half away from zero, center() truncates.
        {{-50, -20, 35, 8}, true, {-68, -24, 70, 16}, {-68, -24, 70, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.current) + (c.active ? " active" : " idle"));
        EXPECT_EQ(text(look_about_exact_centre(c.current, c.active)), text(c.exact));
        EXPECT_EQ(text(look_about_integer_centre(c.current, c.active)), text(c.integer));
    }
}

TEST(Geometry, CentredInTheWorkArea) {
    // 960 - 17.5 is 942.5 and 942 is expected, so the half pixel goes left here. The window's old
    // position does not show in the result.
    EXPECT_EQ(text(centred_in({100, 100, 35, 8}, {0, 0, 1920, 1040})), "942,516,35,8");
    EXPECT_EQ(text(centred_in({5, 5, 35, 8}, {0, 32, 1280, 768})), "622,412,35,8");
}

TEST(Geometry, StartPositionFromTheStoredValues) {
    const QRect work(0, 0, 1920, 1040);
    const QVariant none;
    // A number with a fraction is truncated, but a text must be a whole integer: 300.7 gives 300
    // while "12.5" is invalid. Only the corner is judged, so 1919,1039 is restored although most
    // of the window then lies past the edge.
    struct Case {
        const char* name;
        QVariant x, y;
        Kind kind;
        QPoint point;
    } cases[] = {
        {"no keys", none, none, Kind::NotSaved, {}},
        {"only x", QVariant(10), none, Kind::NotSaved, {}},
        {"only y", none, QVariant(10), Kind::NotSaved, {}},
        {"stored text",
         QVariant(QString("300")),
         QVariant(QString("200")),
         Kind::Restore,
         {300, 200}},
        {"integers", QVariant(300), QVariant(200), Kind::Restore, {300, 200}},
        {"fraction truncated", QVariant(300.7), QVariant(200.2), Kind::Restore, {300, 200}},
        {"last pixel", QVariant(1919), QVariant(1039), Kind::Restore, {1919, 1039}},
        {"one right of it", QVariant(1920), QVariant(1039), Kind::Outside, {1920, 1039}},
        {"one below it", QVariant(1919), QVariant(1040), Kind::Outside, {1919, 1040}},
        {"secondary screen", QVariant(QString("-800")), QVariant(100), Kind::Outside, {-800, 100}},
        {"not a number", QVariant(QString("abc")), QVariant(100), Kind::Invalid, {}},
        {"y not a number", QVariant(100), QVariant(QString("12px")), Kind::Invalid, {}},
        {"text with a fraction", QVariant(QString("12.5")), QVariant(100), Kind::Invalid, {}},
        {"empty text", QVariant(QString("")), QVariant(100), Kind::Invalid, {}},
        {"too large", QVariant(QString("99999999999")), QVariant(100), Kind::Invalid, {}},
        {"a list", QVariant(QStringList{"1", "2"}), QVariant(100), Kind::Invalid, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StartPosition p = choose_start_position(c.x, c.y, work);
        EXPECT_EQ(static_cast<int>(p.kind), static_cast<int>(c.kind));
        // For the other kinds the point carries no meaning and is left unchecked.
        if (c.kind == Kind::Restore || c.kind == Kind::Outside) {
            EXPECT_EQ(p.point, c.point);
        }
    }
}
