// The about box: its sizes at 96 and 120 pixels per inch, the version lines of a build whose
// version is 1.3.0.0 (this test links such a build's version values, dated by a fixed
// SOURCE_DATE_EPOCH), several boxes at once, OK and Enter, and the boxes going with their owner.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "about/ProgramVersion.h"
#include "aboutbox/AboutBox.h"

namespace lecterna {

namespace {

// Looks the child up by object name at any depth below the box; a missing name ends the whole run
// through qFatal instead of failing one case, since every caller goes on to use the pointer.
QWidget* Control(QWidget& box, const char* name) {
    QWidget* control = box.findChild<QWidget*>(QLatin1String(name));
    if (!control) qFatal("no control %s", name);
    return control;
}

// Casts without checking the type, so every name read this way, the four contact panels included,
// must belong to a QLabel.
QString Text(QWidget& box, const char* name) { return static_cast<QLabel*>(Control(box, name))->text(); }

// Runs the deferred deletes that close() of a box leaves.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    // Every column but dpi is a height in pixels. At 96 the parts add up to 65 + 227 + 34 + 4 × 20
    // = 406, and at 120 to 86 + 227 + 50 + 4 × 26 = 467, each one below its client height.
    void SizesAtBothDensities_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("contact");
        QTest::addColumn<int>("okPanel");
        QTest::addColumn<int>("okHeight");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("clientHeight");
        QTest::newRow("96") << 96 << 19 << 20 << 34 << 28 << 65 << 407;
        QTest::newRow("120") << 120 << 26 << 26 << 50 << 34 << 86 << 468;
    }
    void SizesAtBothDensities() {
        QFETCH(int, dpi);
        QFETCH(int, label);
        QFETCH(int, contact);
        QFETCH(int, okPanel);
        QFETCH(int, okHeight);
        QFETCH(int, title);
        QFETCH(int, clientHeight);
        QWidget owner;
        // The box goes on the heap as a child of the stack owner, so the owner's destructor frees
        // it at the end of the case; passing dpi pins the density instead of reading the screen's.
        auto* box = new TAboutBox(ProgramVersion(), &owner, dpi);
        // Frame geometry is only known once the window system has shown and framed the box.
        QVERIFY(QTest::qWaitForWindowExposed(box));

        // The width is pinned in two ways: at 120 the client width, at 96 the outer width with the
        // window frame, which depends on the frame the window system adds.
        if (dpi == 120) {
            QCOMPARE(box->width(), 618);  // inside its frame
        } else {
            QCOMPARE(box->frameGeometry().width(), 450);  // frame included
        }
        // Every panel spans the full client width from x 0, so the rest of the layout is checked
        // against this width however it was pinned above.
        const int width = box->width();
        QCOMPARE(box->height(), clientHeight);
        QCOMPARE(box->font().pointSize(), 12);
        QVERIFY(box->font().bold());
        QCOMPARE(Control(*box, "TitlePanel")->geometry(), QRect(0, 0, width, title));
        for (const char* name : {"SoftwareVersionLabel", "DateLabel", "CopyrightLabel"})
            QCOMPARE(Control(*box, name)->height(), label);
        QCOMPARE(Control(*box, "Image1")->geometry(), QRect(0, title, width, 227));
        QCOMPARE(Control(*box, "OkPanel")->geometry(), QRect(0, title + 227, width, okPanel));
        const QRect ok = Control(*box, "OKBtn")->geometry();
        QCOMPARE(ok.size(), QSize(70, okHeight));
        // geometry() is relative to the parent, so the button's top left is checked inside the OK
        // panel; at 96 it sits (34 − 28) / 2 = 3 pixels down and (width − 70) / 2 across, with
        // integer halving.
        QCOMPARE(ok.topLeft(), QPoint((width - 70) / 2, (okPanel - okHeight) / 2));
        // The contact panels stack under the OK panel in this order, each moving top down by one
        // contact height.
        int top = title + 227 + okPanel;
        for (const char* name : {"PhonePanelUK", "PhonePanelUS", "WebPanel", "EMailPanel"}) {
            QCOMPARE(Control(*box, name)->geometry(), QRect(0, top, width, contact));
            top += contact;
        }
        // After the last panel, top stays one pixel short of the client height.
        QCOMPARE(top + 1, clientHeight);
    }

    // Without a density given, the box reads its screen's.
    void ReadsTheScreensPixelsPerInch() {
        QWidget owner;
        auto* box = new TAboutBox(ProgramVersion(), &owner);
        // Rounds the screen's logical density the same way the expected sizes are looked up, so
        // both sides use the same AboutBoxSizesFor row.
        const int dpi = qRound(owner.screen()->logicalDotsPerInch());
        QCOMPARE(box->Sizes().ClientHeight, AboutBoxSizesFor(dpi).ClientHeight);
        QCOMPARE(box->Sizes().Width, AboutBoxSizesFor(dpi).Width);
    }

    void ShowsTheVersionValuesOfTheBuild() {
        QWidget owner;
        auto* box = new TAboutBox(ProgramVersion(), &owner, 96);
        QCOMPARE(Text(*box, "SoftwareVersionLabel"), QStringLiteral("Software Version: 1.3.0.0"));
        // SOURCE_DATE_EPOCH 1700000000 is 14 November 2023, 22:13:20 UTC.
        QCOMPARE(Text(*box, "DateLabel"), QStringLiteral("Date: 2023-11-14"));
        QCOMPARE(Text(*box, "CopyrightLabel"), QStringLiteral("Copyright \u00A9 2023 Quorvex. All rights reserved."));
        // Empty values leave the fixed words alone.
        auto* bare = new TAboutBox(VersionStrings{}, &owner, 96);
        QCOMPARE(Text(*bare, "SoftwareVersionLabel"), QStringLiteral("Software Version: "));
        QCOMPARE(Text(*bare, "DateLabel"), QStringLiteral("Date: "));
        QCOMPARE(Text(*bare, "CopyrightLabel"), QString());
    }

    void IsAnOnTopBoxWithoutTitleBarButtonsShownCentredAndNotModal() {
        QWidget owner;
        auto* box = new TAboutBox(ProgramVersion(), &owner, 96);
        // The constructor shows the box itself, and it is not modal, so several boxes can be open
        // at once.
        QVERIFY(box->isVisible());  // shown by its constructor
        QVERIFY(!box->isModal());
        QCOMPARE(box->windowTitle(), QStringLiteral("Help About"));
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::CustomizeWindowHint);
        // CustomizeWindowHint with none of these hints leaves the title bar with no close,
        // minimise, maximise or help button.
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint)));
        QVERIFY(box->isWindow());
        // A top-level window that still has owner as its parent; the last case relies on this to
        // delete the boxes with their owner.
        QCOMPARE(box->parentWidget(), &owner);

        // Centred with its frame, once the window system has framed it.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QRect area = owner.screen()->availableGeometry();
        // The one-pixel tolerance covers integer halving when the frame is centred in the
        // available area.
        QVERIFY(qAbs(box->frameGeometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(box->frameGeometry().center().y() - area.center().y()) <= 1);

        auto* ok = static_cast<QPushButton*>(Control(*box, "OKBtn"));
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(!ok->icon().isNull());
        const char* panels[] = {"PhonePanelUK", "PhonePanelUS", "WebPanel", "EMailPanel"};
        for (int i = 0; i < 4; ++i) {
            // The panels follow kContactTexts in this order, and each paints its text in dark red.
            QCOMPARE(Text(*box, panels[i]), QLatin1String(TAboutBox::kContactTexts[i]));
            QCOMPARE(Control(*box, panels[i])->palette().color(QPalette::WindowText), QColor(128, 0, 0));
        }
    }

    // Two boxes, one closed with OK: the other stays. Enter closes the active one; Escape
    // does not (the box has no cancel button).
    void EachOkFreesOnlyItsOwnBox() {
        QWidget owner;
        // QPointer turns null when its box is deleted, which is how the case tells which box was
        // freed.
        QPointer<TAboutBox> first = new TAboutBox(ProgramVersion(), &owner, 96);
        QPointer<TAboutBox> second = new TAboutBox(ProgramVersion(), &owner, 96);
        QVERIFY(QTest::qWaitForWindowExposed(second));

        QTest::mouseClick(Control(*first, "OKBtn"), Qt::LeftButton);
        // Closing schedules a deferred delete; without the flush the pointer would still be set.
        FlushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());
        QVERIFY(second->isVisible());

        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        // Escape goes first and must leave the box open.
        QTest::keyClick(second, Qt::Key_Escape);
        FlushDeletes();
        QVERIFY(!second.isNull());
        QTest::keyClick(second, Qt::Key_Return);
        FlushDeletes();
        QVERIFY(second.isNull());
    }

    void BoxesStillOpenGoWithTheirOwner() {
        // The owner lives on the heap so that it can be deleted partway through the case.
        auto* owner = new QWidget;
        QPointer<TAboutBox> first = new TAboutBox(ProgramVersion(), owner, 96);
        QPointer<TAboutBox> second = new TAboutBox(ProgramVersion(), owner, 120);
        QVERIFY(first && second);
        // Deleting the owner destroys its child boxes straight away, whatever their density, so no
        // flush is needed.
        delete owner;
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
    }
};

}  // namespace lecterna

// QTEST_MAIN creates the application object that these window tests need; the moc include supplies
// the Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(lecterna::AboutBoxTest)
#include "AboutBoxTest.moc"
