// Window tests of the Qt operator dialogs that the database window, the run order window
// and the close step share: the buttons each message box offers and what its answer means,
// and how the file dialogs are set up and what they return.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "widgets/QtOperatorDialogs.h"

using namespace lecterna;

namespace {

// Runs `answer` on the modal dialog as soon as it is open.
void WhenModalOpens(std::function<void(QWidget*)> answer) {
    // The timer has no parent and polls every 10 ms. The dialog call blocks in its own event loop,
    // and that loop runs the timer, so the answer is given from inside the call. On the first tick
    // that finds a modal widget, the timer stops and schedules its own deletion, so each call
    // answers only one dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

void ClickButton(QWidget* modal, QMessageBox::StandardButton which) {
    // The modal must be a QMessageBox that offers this standard button; clicking it closes the box
    // as the operator's click would, and the dialog call then returns that answer.
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    QAbstractButton* button = box->button(which);
    QVERIFY(button);
    button->click();
}

}  // namespace

class TestOperatorDialogs : public QObject {
    Q_OBJECT

private slots:
    void confirmOffersOkAndCancel();
    void askYesNoOffersYesAndNo();
    void errorBoxShowsTheText();
    void nameFiltersMatchEveryFile();
    void openDialogStartsInTheFolderAndAcceptsNewNames();
    void saveDialogAsksBeforeOverwritingOnlyWhenTold();
};

void TestOperatorDialogs::confirmOffersOkAndCancel() {
    QtOperatorDialogs dialogs;
    // The box's buttons and text are copied out inside the callback, because the box is gone once
    // the call returns.
    QMessageBox::StandardButtons offered;
    QString text;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        offered = box->standardButtons();
        text = box->text();
        ClickButton(modal, QMessageBox::Ok);
    });
    QVERIFY(dialogs.Confirm("Store preset 4?"));
    QCOMPARE(offered, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(text, QStringLiteral("Store preset 4?"));

    // A second call with a new callback: clicking Cancel makes Confirm return false.
    WhenModalOpens([](QWidget* modal) { ClickButton(modal, QMessageBox::Cancel); });
    QVERIFY(!dialogs.Confirm("Store preset 4?"));
}

void TestOperatorDialogs::askYesNoOffersYesAndNo() {
    QtOperatorDialogs dialogs;
    QMessageBox::StandardButtons offered;
    WhenModalOpens([&](QWidget* modal) {
        offered = qobject_cast<QMessageBox*>(modal)->standardButtons();
        ClickButton(modal, QMessageBox::Yes);
    });
    QVERIFY(dialogs.AskYesNo("Save the database?"));
    QCOMPARE(offered, QMessageBox::Yes | QMessageBox::No);
    WhenModalOpens([](QWidget* modal) { ClickButton(modal, QMessageBox::No); });
    QVERIFY(!dialogs.AskYesNo("Save the database?"));
}

void TestOperatorDialogs::errorBoxShowsTheText() {
    QtOperatorDialogs dialogs;
    QString text;
    QMessageBox::StandardButtons offered;
    WhenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        text = box->text();
        offered = box->standardButtons();
        ClickButton(modal, QMessageBox::Ok);
    });
    // The message is passed as UTF-8 bytes, and the box must show the single character that the
    // comparison names, so the two bytes are not read as two Latin-1 characters.
    dialogs.ShowError("Unable to write to /srv/standlift.ini \xC3\xA9");
    QCOMPARE(text, QStringLiteral("Unable to write to /srv/standlift.ini \u00e9"));
    // The error box offers Ok and nothing else.
    QCOMPARE(offered, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestOperatorDialogs::nameFiltersMatchEveryFile() {
    // Each "description|patterns" pair becomes "description (patterns)": the patterns are split at
    // ';' and joined with spaces, and "*.*" becomes "*". So "Run orders (*.run)|*.run;*.txt" gives
    // "Run orders (*.run) (*.run *.txt)", and an empty filter string gives no filters at all.
    QCOMPARE(QtNameFilters(kAllFilesFilter), QStringList{QStringLiteral("All Files (*.*) (*)")});
    QCOMPARE(QtNameFilters("Run orders (*.run)|*.run;*.txt|All Files (*.*)|*.*"),
             (QStringList{QStringLiteral("Run orders (*.run) (*.run *.txt)"), QStringLiteral("All Files (*.*) (*)")}));
    QVERIFY(QtNameFilters("").isEmpty());
}

void TestOperatorDialogs::openDialogStartsInTheFolderAndAcceptsNewNames() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QtOperatorDialogs dialogs;
    FileDialogRequest request;
    request.InitialFolder = dir.path().toStdString();
    QString shownFolder;
    // mode starts as AcceptSave, so reading AcceptOpen afterwards proves the dialog was set up to
    // open a file.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptSave;
    const QString fresh = dir.filePath(QStringLiteral("Not yet there.db"));
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        shownFolder = dialog->directory().absolutePath();
        mode = dialog->acceptMode();
        // The file does not exist yet, and accepting it still returns its full path.
        dialog->selectFile(fresh);
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    });
    const auto chosen = dialogs.OpenFile(request);
    QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
    QCOMPARE(mode, QFileDialog::AcceptOpen);
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), fresh);

    WhenModalOpens([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QVERIFY(!dialogs.OpenFile(request).has_value());
}

void TestOperatorDialogs::saveDialogAsksBeforeOverwritingOnlyWhenTold() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("DBase0.db"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QtOperatorDialogs dialogs;
    FileDialogRequest request;
    // The folder does not exist, while the initial name is a full path to an existing file; the
    // dialog proposes that full path, so the folder in the name wins over InitialFolder.
    request.InitialFolder = "/nonexistent";
    request.InitialFileName = existing.toStdString();
    bool noOverwriteQuestion = false;
    QString proposed;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        // With ConfirmOverwrite left at its default, the dialog has DontConfirmOverwrite set, so
        // accepting an existing file asks nothing more and returns its path.
        noOverwriteQuestion = dialog->testOption(QFileDialog::DontConfirmOverwrite);
        proposed = dialog->selectedFiles().value(0);
        static_cast<QDialog*>(dialog)->accept();  // as the dialog's own button does
    });
    const auto chosen = dialogs.SaveFile(request);
    QVERIFY(noOverwriteQuestion);
    QCOMPARE(proposed, existing);
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), existing);

    // With ConfirmOverwrite set, the option is cleared, and rejecting the dialog gives no path.
    request.ConfirmOverwrite = true;
    WhenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        noOverwriteQuestion = dialog->testOption(QFileDialog::DontConfirmOverwrite);
        dialog->reject();
    });
    QVERIFY(!dialogs.SaveFile(request).has_value());
    QVERIFY(!noOverwriteQuestion);
}

QTEST_MAIN(TestOperatorDialogs)
#include "OperatorDialogsTest.moc"
