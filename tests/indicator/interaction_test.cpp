// The indicator's direct interaction and its tray entry points under the
// offscreen platform: drag and the stored corner, the start position, Escape
// and close requests, the hide/show toggle and the tray activation reasons.
#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSequentialAnimationGroup>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include "broken_store.h"
#include "indicator/geometry.h"
#include "indicator/murvela.h"
#include "widget_support.h"

using namespace murvela;
using namespace murvela::testing;

namespace {

// One mouse event in screen coordinates. As in Qt, a move has no changed button and names the
// pressed ones only in held.
struct MouseStep {
    QEvent::Type type;
    Qt::MouseButton button; // the button that changed
    Qt::MouseButtons held;  // buttons held after the event
    QPoint global;
};

void send(Murvela& w, const MouseStep& s) {
    const QPointF global(s.global);
    // The local position depends on where the window is now, so each event has to be built after
    // the previous one has moved it.
    QMouseEvent e(s.type, w.mapFromGlobal(global), global, s.button, s.held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

QString toggle_text(const Murvela& w) {
    return w.toggle_action->text();
}

// A top-level window that stays open when asked to close.
class RefusesClose : public QWidget {
  protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

// Lets the list serve as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<MouseStep>)

class InteractionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Murvela> w;

    // The window reads its stored position while it is constructed, so a test must write the
    // settings before calling this. A second call builds the new window before the old one is
    // destroyed.
    Murvela& make() {
        w = std::make_unique<Murvela>();
        return *w;
    }

    // Where a window with no stored position starts: centred on the work area.
    static QRect centred() {
        return geometry::centred_in(QRect(100, 100, IDLE_WIDTH, IDLE_HEIGHT),
                                    QGuiApplication::primaryScreen()->availableGeometry());
    }

  private slots:
    // Qt Test runs this before each data row, so a corner stored by one row cannot place the
    // window of the next.
    void init() { QSettings().clear(); }
    // Also runs after a failed check has left the test function early, so no window outlives its
    // row.
    void cleanup() { w.reset(); }

    void drag_data() {
        QTest::addColumn<QList<MouseStep>>("steps");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QVariant>("stored_x");
        QTest::addColumn<QVariant>("stored_y");
        const auto L = Qt::LeftButton, R = Qt::RightButton, none = Qt::NoButton;
        const auto press = QEvent::MouseButtonPress, move = QEvent::MouseMove,
                   release = QEvent::MouseButtonRelease;
        // The press at 110,102 lies 10,2 inside the window at 100,100, and the corner keeps that
        // distance: a release at 210,152 leaves it at 200,150.
        QTest::newRow("drag") << QList<MouseStep>{{press, L, L, {110, 102}},
                                                  {move, none, L, {150, 120}},
                                                  {move, none, L, {210, 152}},
                                                  {release, L, none, {210, 152}}}
                              << QPoint(200, 150) << QVariant(200) << QVariant(150);
        // The release stores the corner even when nothing moved.
        QTest::newRow("click without movement")
            << QList<MouseStep>{{press, L, L, {110, 102}}, {release, L, none, {110, 102}}}
            << QPoint(100, 100) << QVariant(100) << QVariant(100);
        // A move counts only while the left button alone is held. The drag itself stays open, so
        // releasing the left button still stores the unmoved corner.
        QTest::newRow("left and right held: no move, release stores")
            << QList<MouseStep>{{press, L, L, {110, 102}},
                                {press, R, L | R, {110, 102}},
                                {move, none, L | R, {210, 152}},
                                {release, L, R, {210, 152}}}
            << QPoint(100, 100) << QVariant(100) << QVariant(100);
        // Without a left press there is no drag; the invalid variants stand for keys that must
        // stay absent.
        QTest::newRow("right button only") << QList<MouseStep>{{press, R, R, {110, 102}},
                                                               {move, none, R, {210, 152}},
                                                               {release, R, none, {210, 152}}}
                                           << QPoint(100, 100) << QVariant() << QVariant();
        // The distance to the corner is 0,0 here, which must not be mistaken for having no drag.
        QTest::newRow("press on the corner pixel drags too")
            << QList<MouseStep>{{press, L, L, {100, 100}},
                                {move, none, L, {130, 140}},
                                {release, L, none, {130, 140}}}
            << QPoint(130, 140) << QVariant(130) << QVariant(140);
        // Coordinates off the primary screen are stored as they are, with no clamping: -290 - 10 =
        // -300.
        QTest::newRow("negative corner") << QList<MouseStep>{{press, L, L, {110, 102}},
                                                             {move, none, L, {-290, 52}},
                                                             {release, L, none, {-290, 52}}}
                                         << QPoint(-300, 50) << QVariant(-300) << QVariant(50);
    }
    void drag() {
        QFETCH(QList<MouseStep>, steps);
        QFETCH(QPoint, end);
        QFETCH(QVariant, stored_x);
        QFETCH(QVariant, stored_y);
        auto& m = make();
        // The corner that the expected positions in the data rows are worked out from.
        m.move(100, 100);
        for (const MouseStep& s : steps)
            send(m, s);
        QCOMPARE(m.pos(), end);
        QVERIFY(!m._drag_pos);
        QSettings settings;
        // Compared as text, so it does not matter whether the store returns a number or a string;
        // an absent key and an invalid variant both give an empty string.
        QCOMPARE(settings.value("window_pos_x").toString(), stored_x.toString());
        QCOMPARE(settings.value("window_pos_y").toString(), stored_y.toString());
    }

    // A drag that ends while the store cannot be written is logged as such.
    void drag_end_with_a_broken_store_data() {
        QTest::addColumn<int>("breakage");
        QTest::newRow("a file where the folder belongs") << int(test::Breakage::FileForFolder);
        QTest::newRow("a folder where the file belongs") << int(test::Breakage::FolderForFile);
    }
    void drag_end_with_a_broken_store() {
        QFETCH(int, breakage);
        test::BrokenStore broken{test::Breakage(breakage)};
        auto& m = make();
        m.move(100, 100);
        LogWatch log;
        send(m, {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {110, 102}});
        send(m, {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {210, 152}});
        send(m, {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {210, 152}});
        QCOMPARE(m.pos(), QPoint(200, 150));
        QCOMPARE(log.messages(), QStringList{"Could not save window position to '" +
                                             QString::fromStdString(test::BrokenStore::file()) +
                                             "': access error, the store cannot be written."});
    }

    void start_position_data() {
        QTest::addColumn<QVariant>("x");
        QTest::addColumn<QVariant>("y");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QPoint>("pos"); // null: centred
        QTest::newRow("no keys") << QVariant() << QVariant()
                                 << QStringList{"No saved position found, centering window."}
                                 << QPoint();
        // One coordinate alone counts as no position at all.
        QTest::newRow("only x") << QVariant(300) << QVariant()
                                << QStringList{"No saved position found, centering window."}
                                << QPoint();
        QTest::newRow("restored") << QVariant(300) << QVariant(200)
                                  << QStringList{"Loading saved position: x=300, y=200"}
                                  << QPoint(300, 200);
        // The position is logged as loaded before it is judged, so this row expects two records.
        QTest::newRow("outside") << QVariant(-40) << QVariant(200)
                                 << QStringList{"Loading saved position: x=-40, y=200",
                                                "Saved position is outside screen bounds, "
                                                "centering instead."}
                                 << QPoint();
        QTest::newRow("not a number")
            << QVariant("abc") << QVariant(200)
            << QStringList{"Error loading saved position, centering instead."} << QPoint();
    }
    void start_position() {
        QFETCH(QVariant, x);
        QFETCH(QVariant, y);
        QFETCH(QStringList, records);
        QFETCH(QPoint, pos);
        {
            // The block ends the life of this QSettings, which writes its changes out, before the
            // window is made.
            QSettings settings;
            if (x.isValid())
                settings.setValue("window_pos_x", x);
            if (y.isValid())
                settings.setValue("window_pos_y", y);
        }
        // Has to exist before the window, because the records come from its constructor.
        LogWatch log;
        auto& m = make();
        QCOMPARE(log.messages(), records);
        // QPoint() equals 0,0, so a row cannot ask for a window restored to that very corner.
        QCOMPARE(m.geometry(), pos.isNull() ? centred() : QRect(pos, QSize(35, 8)));
        // A single key is left alone.
        QCOMPARE(QSettings().contains("window_pos_x"), x.isValid());
        QCOMPARE(QSettings().contains("window_pos_y"), y.isValid());
    }

    void escape_hides() {
        auto& m = make();
        m.show();
        // Another key goes first, to show that it is Escape and not just a key press that hides
        // the window.
        QTest::keyClick(&m, Qt::Key_A);
        QVERIFY(m.isVisible());
        QTest::keyClick(&m, Qt::Key_Escape);
        QVERIFY(!m.isVisible());
        QCOMPARE(toggle_text(m), QStringLiteral("Показать виджет"));
    }

    void close_hides_while_the_tray_icon_shows() {
        auto& m = make();
        m.show();
        // close returns false when the window refuses the request; it hides all the same, and the
        // tray entry offers to show it again.
        QVERIFY(!m.close());
        QVERIFY(!m.isVisible());
        QCOMPARE(toggle_text(m), QStringLiteral("Показать виджет"));

        // Brings the window back, so that the second request also starts from a visible one.
        m.toggle_visibility();
        m.tray_icon->hide();
        // With the tray icon hidden the request is accepted, since no icon would be left to bring
        // the window back.
        QVERIFY(m.close());
        QVERIFY(!m.isVisible());
    }

    // Showing pulses and hiding does not; the entry's text follows.
    void toggle_visibility() {
        auto& m = make();
        m.show();
        // Created after show, so it counts only what the toggling itself records.
        LogWatch log;
        m.toggle_visibility();
        QVERIFY(!m.isVisible());
        QCOMPARE(toggle_text(m), QStringLiteral("Показать виджет"));
        QCOMPARE(log.count("Starting pulse animation (2 pulses)."), 0);
        const QPoint where = m.pos();

        // Goes through the menu entry, which also proves that the action is connected to the
        // toggle.
        m.toggle_action->trigger();
        QVERIFY(m.isVisible());
        // Only x is compared: centring the idle size on QRect's integer centre keeps x but can put
        // the window one pixel higher.
        QCOMPARE(m.pos().x(), where.x());
        QCOMPARE(toggle_text(m), QStringLiteral("Скрыть виджет"));
        QCOMPARE(log.count("Starting pulse animation (2 pulses)."), 1);
        QCOMPARE(m.pulse_animation_group->state(), QAbstractAnimation::Running);
    }

    // The exit entry ends the event loop with 0 whatever the windows do with
    // close requests. QApplication's quit() first tries to close every
    // top-level window and is refused when one of them stays visible: on X11
    // the tray icon's own top-level window stays open whenever Qt asks this
    // window first, which refuses. A window that refuses close stands in for
    // it here, so that a quit() in place of the exit fails every time.
    void exit_entry_ends_the_event_loop_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("another_window_refuses_close");
        QTest::newRow("window shown") << true << false;
        QTest::newRow("window hidden") << false << false;
        QTest::newRow("window shown, another window refuses close") << true << true;
        QTest::newRow("window hidden, another window refuses close") << false << true;
    }
    void exit_entry_ends_the_event_loop() {
        QFETCH(bool, visible);
        QFETCH(bool, another_window_refuses_close);
        auto& m = make();
        m.setVisible(visible);
        RefusesClose other;
        if (another_window_refuses_close) {
            other.show();
            QVERIFY(!other.close());
            QVERIFY(other.isVisible());
        }
        QAction* quit = m.tray_icon->contextMenu()->actions().last();
        QCOMPARE(quit->text(), QStringLiteral("Выход"));
        QTimer::singleShot(0, quit, &QAction::trigger);
        QTimer::singleShot(5000, &m, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void tray_activation_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("toggles");
        // Only the double click toggles. A single click must do nothing, and the context reason is
        // left to the menu.
        QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << true;
        QTest::newRow("single click") << int(QSystemTrayIcon::Trigger) << false;
        QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << false;
        QTest::newRow("context") << int(QSystemTrayIcon::Context) << false;
        QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << false;
    }
    void tray_activation() {
        QFETCH(int, reason);
        QFETCH(bool, toggles);
        auto& m = make();
        m.show();
        // Emitted by hand, so no real click on a tray is needed; the reason travels as an int
        // column and is cast back here.
        emit m.tray_icon->activated(QSystemTrayIcon::ActivationReason(reason));
        // The window was shown first, so a toggle means that it is now hidden.
        QCOMPARE(m.isVisible(), !toggles);
    }
};

MURVELA_QTEST_MAIN(InteractionTest)

#include "interaction_test.moc"
