// The indicator window under the offscreen platform: looks, state animations,
// pulse, the level poll, painting, interaction and the stored position.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMetaProperty>
#include <QParallelAnimationGroup>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/log_file.h"
#include "core/shared_objects.h"
#include "indicator/bar_model.h"
#include "indicator/murvela.h"
#include "recognition/recognition_thread.h"
#include "widget_support.h"

using namespace murvela;
using namespace murvela::testing;

// Tests build their window with make() and set or read its fields directly. Qt timers and
// animations move on by themselves only while events are processed, which here happens inside the
// QTRY macros and qWait(), so counts taken between those are exact. The settings, the level queue,
// the recognition flag and its thread live outside the window; init() and cleanup() reset them
// around every test and every data row.
class MurvelaTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Murvela> w;

    // A fresh window at (100, 100, 35, 8), its first pulse not started.
    Murvela& make(const QRect& geometry = QRect(100, 100, IDLE_WIDTH, IDLE_HEIGHT)) {
        // The new window is built before the assignment destroys the old one. A second call within
        // one test therefore has two windows alive for a moment, and a reference from the first
        // call dangles afterwards.
        w = std::make_unique<Murvela>();
        // Overrides whatever position the constructor left, so that the tests can expect fixed
        // rectangles.
        w->setGeometry(geometry);
        return *w;
    }

  private slots:
    void init() {
        QSettings().clear();
        // Drains the queue, since a level left by an earlier test would be taken by the next
        // window's poll and change its bars or emission counts.
        while (audio_level_queue.try_take()) {
        }
        vosk_active.clear();
    }
    void cleanup() {
        // The window goes first, then the thread that activate_widget() may have left running;
        // otherwise recognition could run on into the next test and feed its queue.
        w.reset();
        stop_recognition_thread();
    }

    void construction() {
        auto& m = make();
        QCOMPARE(m.windowFlags(), Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        QVERIFY(m.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(m.testAttribute(Qt::WA_Hover));
        QCOMPARE(m._state, IndicatorState::Idle);
        QCOMPARE(m._current_bg_color, rgba(IDLE_COLOR));
        QVERIFY(m._bar_heights == bars::flat_bars());
        QVERIFY(animations_stopped(m));
        // The group stays empty until pulse_widget() fills it, because the number of parts depends
        // on the number of pulses asked for.
        QCOMPARE(m.pulse_animation_group->animationCount(), 0);
        QVERIFY(m.bar_update_timer->isActive());
        QCOMPARE(m.bar_update_timer->interval(), 30);

        // The colour animations find this property by its name. A missing name gives index -1 and
        // an invalid QMetaProperty, for which isUser() is false, so a renamed property fails here.
        // It has to be writable as well, or an animation could not set the colour.
        const QMetaProperty prop =
            m.metaObject()->property(m.metaObject()->indexOfProperty("_animated_bg_color"));
        QVERIFY(prop.isUser());
        QVERIFY(!prop.hasNotifySignal());
        QVERIFY(prop.isWritable());

        QVERIFY(m.tray_icon->isVisible());
        QCOMPARE(m.tray_icon->toolTip(), QStringLiteral("Murvela"));
        // Separators have no text to compare, so each is written as "|"; the list then checks the
        // order and the grouping of the menu in one comparison.
        QStringList entries;
        for (QAction* a : m.tray_icon->contextMenu()->actions())
            entries << (a->isSeparator() ? QStringLiteral("|") : a->text());
        QCOMPARE(entries, QStringList({QStringLiteral("Скрыть виджет"), QStringLiteral("Настройки"),
                                       QStringLiteral("|"), QStringLiteral("Выход")}));
    }

    // Hover changes run to their ends; each idle look after a grow and shrink
    // lies one pixel further right (the half-pixel centre rounds up).
    void hover_looks_data() {
        // The "end" column comes from keeping the exact centre. Growing (100, 100, 35, 8) has its
        // centre at x 117.5, so the left edge is 117.5 - 35 = 82.5, rounded to 83. Shrinking from
        // there has the centre at 118, and 118 - 17.5 = 100.5 becomes 101. A second round goes
        // through 84 to 102. Vertically the halves are whole numbers, so y returns to 100.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QRect>("end");
        QTest::addColumn<bool>("active");
        QTest::newRow("grow") << QStringList{"enter"} << QRect(83, 96, 70, 16) << true;
        QTest::newRow("grow and shrink")
            << QStringList{"enter", "leave"} << QRect(101, 100, 35, 8) << false;
        QTest::newRow("twice") << QStringList{"enter", "leave", "enter", "leave"}
                               << QRect(102, 100, 35, 8) << false;
    }
    void hover_looks() {
        QFETCH(QStringList, steps);
        QFETCH(QRect, end);
        QFETCH(bool, active);
        auto& m = make();
        for (const QString& step : steps) {
            step == "enter" ? send_enter(m) : send_leave(m);
            // The event handler must have started the animation before it returns. Waiting for the
            // end after every step matters too, because the next target is computed from the
            // geometry reached so far.
            QVERIFY(m.geometry_animation->state() == QAbstractAnimation::Running);
            QTRY_VERIFY_WITH_TIMEOUT(animations_stopped(m), 5000);
        }
        QCOMPARE(m.geometry(), end);
        QCOMPARE(m._current_bg_color, rgba(active ? ACTIVE_COLOR : IDLE_COLOR));
        QCOMPARE(m._is_hovering, active);
    }

    void reversal_in_flight() {
        auto& m = make();
        send_enter(m);
        // 50 ms into the grow, set at once: waiting for it on a busy machine
        // could overshoot the whole 150 ms grow.
        m.geometry_animation->setCurrentTime(50);
        // The two animations have separate clocks, so the colour has to be moved to 50 ms as well;
        // otherwise it would still be the idle colour and the check of mid_color would fail.
        m.color_animation->setCurrentTime(50);
        QVERIFY(m.geometry_animation->state() == QAbstractAnimation::Running);
        QVERIFY(m.geometry() != QRect(100, 100, 35, 8));
        const QRect mid = m.geometry();
        const QColor mid_color = m._current_bg_color;
        QVERIFY(mid_color != rgba(IDLE_COLOR) && mid_color != rgba(ACTIVE_COLOR));

        send_leave(m);
        QCOMPARE(m.geometry_animation->state(), QAbstractAnimation::Running);
        // A reversal is a new animation of full length starting from the look on screen, not the
        // old one run backwards. Starting from anything but the current rectangle and colour would
        // show as a jump.
        QCOMPARE(m.geometry_animation->currentTime(), 0);
        QCOMPARE(m.geometry_animation->duration(), ANIMATION_DURATION_MS);
        QCOMPARE(m.geometry_animation->startValue().toRect(), mid);
        const QRect back = m.geometry_animation->endValue().toRect();
        QCOMPARE(back.size(), QSize(35, 8));
        // The width in mid-flight may be odd or even, so the exact centre can fall between pixels.
        // Rounding the left edge then moves the centre by up to half a pixel, which is the
        // tolerance here.
        QVERIFY(qAbs(QRectF(back).center().x() - QRectF(mid).center().x()) <= 0.5);
        QCOMPARE(m.color_animation->startValue().value<QColor>(), mid_color);
        QCOMPARE(m.color_animation->endValue().value<QColor>(), rgba(IDLE_COLOR));
        QTRY_VERIFY_WITH_TIMEOUT(animations_stopped(m), 5000);
        QCOMPARE(m.geometry(), back);
    }

    // The rule compares with the running animation's end value, not with the
    // window's geometry, which is still the idle one here.
    void retarget_to_the_running_end_leaves_the_animation_alone() {
        auto& m = make();
        send_enter(m);
        // The spies are made after the hover has started its animations, so those starts are not
        // counted. A restart would emit stateChanged for the stop and again for the start.
        QSignalSpy geo_changes(m.geometry_animation.get(), &QAbstractAnimation::stateChanged);
        QSignalSpy color_changes(m.color_animation.get(), &QAbstractAnimation::stateChanged);
        m._update_visual_state();
        QCOMPARE(geo_changes.count(), 0);
        QCOMPARE(color_changes.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(animations_stopped(m), 5000);
        QCOMPARE(m.geometry(), QRect(83, 96, 70, 16));
    }

    void activation_and_deactivation() {
        auto& m = make();
        // Held by pointer so that it can be replaced further down: a new spy starts at zero and
        // drops the emissions of the timer's poll during the wait.
        auto bars = std::make_unique<QSignalSpy>(&m, &Murvela::_bars_need_update);

        m.activate_widget();
        QCOMPARE(m._state, IndicatorState::Active);
        QVERIFY(vosk_active.is_set());
        QCOMPARE(m.geometry_animation->endValue().toRect(), QRect(83, 96, 70, 16));
        QCOMPARE(bars->count(), 0);
        // Kept only to compare addresses: the second activate_widget() must leave the same thread
        // object in place instead of starting another.
        const BackgroundThread* first = vosk_thread.get();
        QVERIFY(first);
        QTRY_VERIFY_WITH_TIMEOUT(animations_stopped(m), 5000);

        m.activate_widget(); // already active: nothing at all
        QCOMPARE(vosk_thread.get(), first);
        QVERIFY(animations_stopped(m));

        // While recording, the poll emits on its own; count from here.
        bars = std::make_unique<QSignalSpy>(&m, &Murvela::_bars_need_update);
        m.deactivate_widget();
        QCOMPARE(m._state, IndicatorState::Idle);
        QVERIFY(!vosk_active.is_set());
        // The shrink is computed from the grown rectangle (83, 96, 70, 16), hence x 101 and not
        // the original 100, as in the hover tests.
        QCOMPARE(m.geometry_animation->endValue().toRect(), QRect(101, 100, 35, 8));
        QCOMPARE(bars->count(), 1);
        QCOMPARE(bars->at(0).at(0).toDouble(), 0.0);

        // The flag is set by hand behind the window's back. If deactivate_widget() acted on an
        // idle window it would clear the flag, and the next check would show it.
        vosk_active.set();
        m.deactivate_widget(); // already idle: recognition is not touched
        QVERIFY(vosk_active.is_set());
    }

    // Hovered, the window has the active look already: switching recognition
    // on or off starts no animation and emits nothing for the bars.
    void activation_while_hovered() {
        auto& m = make();
        send_enter(m);
        QTRY_VERIFY_WITH_TIMEOUT(animations_stopped(m), 5000);
        // The spies come after the grow has ended, and no events are processed from here on, so
        // the timer's poll cannot add an emission to the count.
        QSignalSpy geo_changes(m.geometry_animation.get(), &QAbstractAnimation::stateChanged);
        QSignalSpy color_changes(m.color_animation.get(), &QAbstractAnimation::stateChanged);
        QSignalSpy bars(&m, &Murvela::_bars_need_update);
        m.activate_widget();
        QVERIFY(vosk_active.is_set());
        m.deactivate_widget();
        QVERIFY(!vosk_active.is_set());
        QCOMPARE(geo_changes.count(), 0);
        QCOMPARE(color_changes.count(), 0);
        QCOMPARE(bars.count(), 0);
        QCOMPARE(m.geometry(), QRect(83, 96, 70, 16));
    }

    void idle_retarget_emits_zero_without_animating() {
        auto& m = make();
        QSignalSpy bars(&m, &Murvela::_bars_need_update);
        // The window already has the idle look, so there is nothing to animate, yet choosing the
        // idle look still sends one level of 0.0 to the bars.
        m._update_visual_state();
        QCOMPARE(bars.count(), 1);
        QCOMPARE(bars.at(0).at(0).toDouble(), 0.0);
        QVERIFY(animations_stopped(m));
    }

    void activation_on_a_hidden_window_animates() {
        auto& m = make();
        // make() does not show the window, so this checks that geometry and colour reach their
        // ends without the window ever being on screen.
        QVERIFY(!m.isVisible());
        m.activate_widget();
        QTRY_COMPARE_WITH_TIMEOUT(m.geometry(), QRect(83, 96, 70, 16), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m._current_bg_color, rgba(ACTIVE_COLOR), 5000);
        // Clears the recognition flag and turns the look back to idle before cleanup() destroys
        // the window and stops the thread.
        m.deactivate_widget();
    }

    void pulse_structure_data() {
        QTest::addColumn<int>("pulses");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("parts");
        // A pulse takes 180 + 150 = 330 ms, and a 50 ms pause stands between two pulses but not
        // after the last. For n pulses that is 330n + 50(n - 1) ms in 3n - 1 parts: two pulses
        // give 660 + 50 = 710 ms in 5 parts. The -1 selects the call without an argument, whose
        // default is two.
        QTest::newRow("default") << -1 << 710 << 5;
        QTest::newRow("one") << 1 << 330 << 2;
        QTest::newRow("three") << 3 << 1090 << 8;
    }
    void pulse_structure() {
        QFETCH(int, pulses);
        QFETCH(int, total);
        QFETCH(int, parts);
        auto& m = make();
        LogWatch log;
        pulses < 0 ? m.pulse_widget() : m.pulse_widget(pulses);
        const int n = pulses < 0 ? 2 : pulses;
        QVERIFY(log.messages().contains(
            QStringLiteral("Starting pulse animation (%1 pulses).").arg(n)));
        auto* group = m.pulse_animation_group;
        QCOMPARE(group->state(), QAbstractAnimation::Running);
        QCOMPARE(group->totalDuration(), total);
        QCOMPARE(group->animationCount(), parts);

        // Every pulse: grow 180 ms OutCubic, shrink 150 ms InCubic, both
        // between the same two looks; 50 ms pauses between pulses.
        for (int i = 0; i < parts; ++i) {
            // Parts repeat in threes: index 0 grows, 1 shrinks, 2 pauses. With 5 parts the pause
            // is at index 2 alone, and the sequence ends on a shrink.
            if (i % 3 == 2) {
                auto* pause = qobject_cast<QPauseAnimation*>(group->animationAt(i));
                QVERIFY(pause);
                QCOMPARE(pause->duration(), 50);
                continue;
            }
            const bool grow = i % 3 == 0;
            auto* par = qobject_cast<QParallelAnimationGroup*>(group->animationAt(i));
            QVERIFY(par);
            QCOMPARE(par->animationCount(), 2);
            auto* geo = qobject_cast<QPropertyAnimation*>(par->animationAt(0));
            auto* col = qobject_cast<QPropertyAnimation*>(par->animationAt(1));
            QCOMPARE(geo->propertyName(), QByteArray("geometry"));
            QCOMPARE(col->propertyName(), QByteArray("_animated_bg_color"));
            // These values fit QRect's integer center(), unlike the hover targets. The start (100,
            // 100, 35, 8) has its centre at (117, 103), so the small look begins at (117 - 17, 103
            // - 4) = (100, 99). That rectangle's centre is (117, 102), which puts the big look at
            // (117 - 35, 102 - 8) = (82, 94).
            const QRect small(100, 99, 35, 8), big(82, 94, 70, 16);
            QCOMPARE(geo->startValue().toRect(), grow ? small : big);
            QCOMPARE(geo->endValue().toRect(), grow ? big : small);
            QCOMPARE(col->endValue().value<QColor>(), rgba(grow ? ACTIVE_COLOR : IDLE_COLOR));
            for (auto* a : {geo, col}) {
                QCOMPARE(a->duration(), grow ? 180 : 150);
                QCOMPARE(a->easingCurve().type(),
                         grow ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
            }
        }
    }

    // The start-up pulse: snap up one pixel, pulse, settle one more pixel up.
    void startup_pulse_runs_to_its_end() {
        auto& m = make();
        LogWatch log;
        m.pulse_widget();
        // The snap happens inside pulse_widget(), before any animation step, so it can be checked
        // without waiting.
        QCOMPARE(m.geometry(), QRect(100, 99, 35, 8));
        QCOMPARE(m._current_bg_color, rgba(IDLE_COLOR));
        QTRY_COMPARE_WITH_TIMEOUT(log.count("Pulse animation finished."), 1, 10000);
        QCOMPARE(m.pulse_animation_group->state(), QAbstractAnimation::Stopped);
        // Settling centres the idle size once more on the integer centre (117, 102) of the last
        // rectangle: 102 - 4 = 98, one pixel above the 99 of the pulse.
        QCOMPARE(m.geometry(), QRect(100, 98, 35, 8));
        QCOMPARE(m._current_bg_color, rgba(IDLE_COLOR));
    }

    void pulse_during_a_pulse_starts_over() {
        auto& m = make();
        LogWatch log;
        m.pulse_widget();
        // A width over 45 is well above the idle 35, so the first pulse is surely under way when
        // the second call comes.
        QTRY_VERIFY_WITH_TIMEOUT(m.geometry().width() > 45, 5000);
        const QRect mid = m.geometry();
        m.pulse_widget();
        QCOMPARE(log.count("Starting pulse animation (2 pulses)."), 2);
        QCOMPARE(log.count("Pulse animation finished."), 0);
        QCOMPARE(m.geometry().size(), QSize(35, 8));
        // The restart snaps to the idle size around the place where the window is now. Rounding to
        // whole pixels may shift the centre slightly, so up to two pixels in total are allowed.
        QVERIFY((m.geometry().center() - mid.center()).manhattanLength() <= 2);
        QCOMPARE(m.pulse_animation_group->currentTime(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("Pulse animation finished."), 1, 10000);
        // Gives a late finish of the abandoned pulse time to appear; the count must still be one
        // after that.
        QTest::qWait(100);
        QCOMPARE(log.count("Pulse animation finished."), 1);
    }

    // Hovered or recording at the end, the settle step leaves the window
    // where the last shrink put it; a pulse while recording starts from the
    // idle look all the same.
    void pulse_ending_while_active_does_not_settle_data() {
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("recording");
        QTest::newRow("hovered") << true << false;
        QTest::newRow("recording") << false << true;
    }
    void pulse_ending_while_active_does_not_settle() {
        QFETCH(bool, hovering);
        QFETCH(bool, recording);
        auto& m = make();
        LogWatch log;
        // The fields are set directly because send_enter() and activate_widget() would also start
        // state animations, and activation a recognition thread as well. Only the settle decision
        // at the end of the pulse is under test.
        m._is_hovering = hovering;
        m._state = recording ? IndicatorState::Active : IndicatorState::Idle;
        m.pulse_widget();
        QCOMPARE(m.geometry(), QRect(100, 99, 35, 8));
        QTRY_COMPARE_WITH_TIMEOUT(log.count("Pulse animation finished."), 1, 10000);
        QCOMPARE(m.geometry(), QRect(100, 99, 35, 8));
        QCOMPARE(m._current_bg_color, rgba(IDLE_COLOR));
    }

    // Qt runs one property animation per object and property at a time:
    // starting one stops the other's top-level group. A hover during a pulse
    // thus ends the pulse (without its finished record or settle step), and
    // a pulse ends a running state animation.
    void state_animation_and_pulse_do_not_run_together() {
        auto& m = make();
        LogWatch log;
        m.pulse_widget();
        QTRY_VERIFY_WITH_TIMEOUT(m.pulse_animation_group->currentTime() > 50, 5000);
        send_enter(m);
        QCOMPARE(m.pulse_animation_group->state(), QAbstractAnimation::Stopped);
        QCOMPARE(m.geometry_animation->state(), QAbstractAnimation::Running);
        QTRY_VERIFY_WITH_TIMEOUT(animations_stopped(m), 5000);
        // Only the size is compared, since the position depends on how far the pulse had got when
        // the hover interrupted it.
        QCOMPARE(m.geometry().size(), QSize(70, 16));
        QCOMPARE(m._current_bg_color, rgba(ACTIVE_COLOR));
        QCOMPARE(log.count("Pulse animation finished."), 0);

        send_leave(m);
        QCOMPARE(m.geometry_animation->state(), QAbstractAnimation::Running);
        m.pulse_widget();
        QVERIFY(animations_stopped(m));
        QCOMPARE(m.pulse_animation_group->state(), QAbstractAnimation::Running);
        QTRY_COMPARE_WITH_TIMEOUT(log.count("Pulse animation finished."), 1, 10000);
        QCOMPARE(m.geometry().size(), QSize(35, 8));
    }

    void poll_takes_the_newest_level() {
        auto& m = make();
        // Setting the state directly leaves recognition off, so no thread adds levels of its own
        // to the three queued below.
        m._state = IndicatorState::Active;
        QSignalSpy bars(&m, &Murvela::_bars_need_update);
        for (double level : {0.2, 0.5, 0.7})
            audio_level_queue.put(level);
        // One poll empties the queue and emits once, with the last value put in: 0.2 and 0.5 are
        // dropped. The bars have moved by the time the call returns, as the check of bar 7 shows.
        m._check_audio_queue();
        QVERIFY(audio_level_queue.empty());
        QCOMPARE(bars.count(), 1);
        QCOMPARE(bars.at(0).at(0).toDouble(), 0.7);
        QCOMPARE(m._current_level, 0.7);
        QVERIFY(m._bar_heights[7] > BAR_MIN_HEIGHT);
        m._check_audio_queue(); // nothing new: skipped
        QCOMPARE(bars.count(), 1);
    }

    // After a recording the idle window drives its bars down, one emission
    // per tick, and falls silent once every bar is exactly at the minimum.
    void idle_emissions_stop_when_the_bars_are_flat() {
        auto& m = make(QRect(100, 100, 70, 16));
        m._bar_heights.fill(12.8);
        QSignalSpy bars(&m, &Murvela::_bars_need_update);
        // The poll is called directly, so the 30 ms timer has no part in the count. Of the 200
        // ticks the first 74 emit, about 2.2 s at the timer's pace, and the other 126 must stay
        // silent. The bars have to land exactly on the minimum, because the comparison with
        // flat_bars() is exact.
        for (int tick = 0; tick < 200; ++tick)
            m._check_audio_queue();
        QCOMPARE(bars.count(), 74);
        QVERIFY(m._bar_heights == bars::flat_bars());
    }

    void painting_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("bar_height");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("expected");
        const QColor capsule = rgba(ACTIVE_COLOR);
        // The bar's colour depends on its height: at 3.0 it is still the idle one, at 4.0 the
        // active one. In a 16 px window a bar is centred on y 8, so a 2 px bar covers rows 7 and
        // 8, which is why the 0.5 row probes y 7. A 4 px bar covers rows 6 to 9 and leaves y 3 to
        // the capsule.
        QTest::newRow("raised bar") << 70 << 7 << 4.0 << QPoint(34, 8) << rgba(BAR_ACTIVE_COLOR);
        QTest::newRow("3 px bar") << 70 << 7 << 3.0 << QPoint(34, 8) << rgba(BAR_IDLE_COLOR);
        QTest::newRow("flat bar") << 70 << 7 << 2.0 << QPoint(34, 8) << rgba(BAR_IDLE_COLOR);
        QTest::newRow("below the minimum drawn at 2 px")
            << 70 << 7 << 0.5 << QPoint(34, 7) << rgba(BAR_IDLE_COLOR);
        QTest::newRow("outer bar") << 70 << 0 << 2.89 << QPoint(8, 8) << rgba(BAR_IDLE_COLOR);
        QTest::newRow("45 px: capsule only") << 45 << 7 << 10.0 << QPoint(22, 8) << capsule;
        QTest::newRow("above a bar") << 70 << 7 << 4.0 << QPoint(34, 3) << capsule;
        QTest::newRow("outside the capsule")
            << 70 << 7 << 4.0 << QPoint(0, 0) << QColor(Qt::transparent);
    }
    void painting() {
        QFETCH(int, width);
        QFETCH(int, bar);
        QFETCH(double, bar_height);
        QFETCH(QPoint, probe);
        QFETCH(QColor, expected);
        auto& m = make(QRect(100, 100, width, 16));
        // The colour is set by hand and does not follow the width, so all rows, even the 45 px
        // one, are drawn on the same capsule colour. Bars other than the chosen one stay flat.
        m._current_bg_color = rgba(ACTIVE_COLOR);
        m._bar_heights[bar] = bar_height;
        const QImage img = render(m);
        QCOMPARE(img.pixelColor(probe), expected);
    }

    void bars_drawn_from_46_px() {
        for (int width : {45, 46}) {
            auto& m = make(QRect(100, 100, width, 16));
            m._current_bg_color = rgba(ACTIVE_COLOR);
            m._bar_heights.fill(10.0);
            const QImage img = render(m);
            // The probe is at x 22 for 45 px and x 23 for 46 px. Raised bars would cover it, so
            // finding the plain capsule colour there means that no bars were drawn.
            const QColor middle = img.pixelColor(width / 2, 8);
            QCOMPARE(middle == rgba(ACTIVE_COLOR), width == 45);
        }
    }
};

// Defines main(). The settings folder, the offscreen platform and the log have to be set up before
// QApplication is built, since it chooses its platform at construction.
MURVELA_QTEST_MAIN(MurvelaTest)

#include "murvela_test.moc"
