// The page's file dialogs: Qt's own file dialog, opened by the chooser the window uses and driven
// in-process as a user would (a name typed into its name field, Return, Escape), under the test's
// X server.
#include "TestFiles.h"
#include "ui/FileChoiceDialog.h"
#include "ui/FileChooser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Time budget for one DialogUser script, counted from its construction. Once it has passed, no
// further step runs and the open dialogs are closed instead, so a case that is stuck in a modal
// loop ends with a failure rather than hanging.
constexpr int kDialogTimeoutMs = 20000;

// Read, write and execute for the owner, and read and execute for group and others (mode 0755).
// The execute bits are what the program choice looks for, together with the contents.
constexpr QFileDevice::Permissions kExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
// Mode 0644: readable by all, writable by the owner, and no execute bit anywhere.
constexpr QFileDevice::Permissions kPlain = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ReadOther;

// What a dialog showed when it came up.
struct Shown {
    // The dialog's window title. The cases compare it with the caption names "SaveFileDialog" and
    // "OpenFileDialog".
    QString caption;
    // Absolute path of the directory the dialog showed when the step ran. It is taken before any
    // typing, so it is the start folder.
    QString folder;
    // The name filters exactly as the dialog lists them, for example "pfd(*.pfd)".
    QStringList filters;
    // A Shown that no step ever filled still reads as an open dialog.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

// Plays a user at the dialogs of one choice: each step waits for the modal window it expects
// (checked every few milliseconds), then acts on it. Steps left when time runs out fail the case;
// the open dialogs are then closed so the choice returns.
class DialogUser {
public:
    using Step = std::function<bool(QWidget* modal)>;  // false: not the window it waits for

    // The timer and deadline start here, before the case calls choose(). choose() blocks in a
    // modal dialog, and the timer keeps firing inside that dialog's nested event loop. Destroying
    // the DialogUser stops its timer, which is why each script lives in its own block.
    explicit DialogUser(QList<Step> steps) : m_steps(std::move(steps)) {
        // At 10 ms a tick, the 20000 ms budget allows about 2000 looks at the active modal widget.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { act(); });
        m_deadline.setRemainingTime(kDialogTimeoutMs);
        m_timer.start();
    }

    // A case checks this after choose() returns. Past the deadline the unmatched steps are never
    // removed, so a script cut short reads as unfinished and the case fails.
    bool finished() const { return m_steps.isEmpty(); }

private:
    // One tick: either run the first step on the current modal window, or, past the deadline,
    // close one window.
    void act() {
        QWidget* modal = QApplication::activeModalWidget();
        // With every step matched the timer stops for good. The last step's own action ends the
        // dialog.
        if (m_steps.isEmpty()) {
            m_timer.stop();
            return;
        }
        if (m_deadline.hasExpired()) {
            // Closes what is open, one window a tick, until the choice has returned.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                // The message box is tested first because a QMessageBox is also a QDialog.
                // done(Cancel) closes it with Cancel as its result.
                box->done(QMessageBox::Cancel);
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                // Any other dialog, the file dialog included, is rejected. The chooser then sees a
                // cancel and choose() can return.
                dialog->reject();
            }
            return;
        }
        // A step that answers false stays first and is tried again on the next tick. A step can
        // therefore meet a window that is not yet shown, or the wrong window (the file dialog
        // while it waits for a message box), without being used up.
        if (modal && modal->isVisible() && m_steps.first()(modal)) {
            m_steps.removeFirst();
        }
    }

    // Only the first step is ever tried; matched steps are removed from the front.
    QList<Step> m_steps;
    QTimer m_timer;
    // Set once, in the constructor, so the budget covers the whole script rather than each step.
    QDeadlineTimer m_deadline;
};

// Null for a message box or any other modal window, which makes the file-dialog steps refuse it.
QFileDialog* fileDialog(QWidget* modal) {
    return qobject_cast<QFileDialog*>(modal);
}

// Found by the object name of the name field in Qt's own dialog. When there is no such child the
// result is null, and enter() waits.
QLineEdit* nameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Notes what the dialog shows, then types text into its name field and presses Return.
DialogUser::Step enter(const QString& text, Shown* shown = nullptr) {
    // text is captured by value and shown by pointer. The pointee must outlive the DialogUser that
    // holds the step.
    return [text, shown](QWidget* modal) {
        QFileDialog* dialog = fileDialog(modal);
        // A file dialog without its name field counts as not ready, and the step is retried on a
        // later tick.
        QLineEdit* field = dialog ? nameField(dialog) : nullptr;
        if (!field) {
            return false;
        }
        // The snapshot is taken before the text is set, so folder records where the dialog
        // started, not the folder of the typed path.
        if (shown) {
            *shown = {dialog->windowTitle(), dialog->directory().absolutePath(),
                      dialog->nameFilters(), dialog->acceptMode()};
        }
        field->setFocus();
        // The cases type whole paths, for example files()/exports/mine.pfd, to pick files outside
        // the start folder.
        field->setText(text);
        // Pressed from the event loop: the dialog may open a message box of its own, whose
        // steps this timer, still inside its call, could not run.
        QTimer::singleShot(0, field, [field] { QTest::keyClick(field, Qt::Key_Return); });
        // The step counts as done before Return is pressed. The next step starts waiting on a
        // following tick, when the dialog or its message box is up.
        return true;
    };
}

// Notes what the dialog shows, then presses Escape.
DialogUser::Step cancel(Shown* shown = nullptr) {
    // No name field is needed, since Escape goes to the dialog itself.
    return [shown](QWidget* modal) {
        QFileDialog* dialog = fileDialog(modal);
        if (!dialog) {
            return false;
        }
        if (shown) {
            *shown = {dialog->windowTitle(), dialog->directory().absolutePath(),
                      dialog->nameFilters(), dialog->acceptMode()};
        }
        // Sent straight away, unlike Return in enter(): rejecting the dialog opens no box that
        // later steps would have to answer.
        QTest::keyClick(dialog, Qt::Key_Escape);
        return true;
    };
}

// Notes the text of a message box, then presses one of its buttons.
DialogUser::Step answerMessage(QMessageBox::StandardButton button, QString* text) {
    // text must be non-null, because this step writes it without checking.
    return [button, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A box that lacks the button asked for is not the awaited window, for example an Ok-only
        // notice while a Yes is wanted.
        if (!box || !box->button(button)) {
            return false;
        }
        *text = box->text();
        // click() goes through the box's normal handling, so the chooser continues exactly as
        // after a user's press.
        box->button(button)->click();
        return true;
    };
}

}  // namespace

// All cases share one temporary tree and one shown parent window. Each case builds its own
// FileChooser, and init() clears the start folders so that each row sets up only what it needs.
class FileChooserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void eachDialogStartsInDocumentsOrHome_data();
    void eachDialogStartsInDocumentsOrHome();
    void theFolderLastUsedIsRememberedAcrossTheChoices();
    void anExportGetsTheExchangeExtension_data();
    void anExportGetsTheExchangeExtension();
    void anExportReplacingAFileIsAskedAboutUnderItsFullName();
    void aProgramIsAFileTheUserCanStart_data();
    void aProgramIsAFileTheUserCanStart();

private:
    // HOME points here for the whole run, so the chooser's home folder and ~/Documents lie inside
    // the temporary tree.
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString documents() const { return home() + QStringLiteral("/Documents"); }
    // A sibling of home rather than a folder inside it, used for files the cases pick. It is never
    // a start folder.
    QString files() const { return m_dir.path() + QStringLiteral("/files"); }
    // XDG_CONFIG_HOME is m_dir/config, so this is the user-dirs.dirs file read for
    // XDG_DOCUMENTS_DIR.
    QString userDirs() const { return m_dir.path() + QStringLiteral("/config/user-dirs.dirs"); }

    QTemporaryDir m_dir;
    // The parent the dialogs are modal over. It is shown once, in initTestCase.
    QWidget m_window;
};

void FileChooserTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The user's folders of this test alone; without user-dirs.dirs, Documents is ~/Documents.
    qputenv("HOME", QFile::encodeName(home()));
    // XDG_CONFIG_HOME is redirected as well, so a user-dirs.dirs on the machine cannot move
    // Documents elsewhere.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/config")));
    QVERIFY(QDir().mkpath(home()));
    // files() exists for every case, while documents() is created only by the cases that want it.
    QVERIFY(QDir().mkpath(files()));
    m_window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

// Runs before every row. The documents folder, the custom Papers folder and user-dirs.dirs are all
// removed, so their absence is the default.
void FileChooserTest::init() {
    QDir(documents()).removeRecursively();
    QDir(home() + QStringLiteral("/Papers")).removeRecursively();
    QFile::remove(userDirs());
}

// Twelve rows: each of the three choices at each of four places for the documents folder.
void FileChooserTest::eachDialogStartsInDocumentsOrHome_data() {
    QTest::addColumn<FileChoice>("choice");
    QTest::addColumn<QString>("configured");  // the documents folder in user-dirs.dirs, if any
    QTest::addColumn<bool>("documentsExist");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QFileDialog::AcceptMode>("mode");

    // The one filter both exchange dialogs are expected to show.
    const QStringList exchange{QStringLiteral("pfd(*.pfd)")};
    const QStringList any{QStringLiteral("All Files (*)")};
    // configured is a path relative to $HOME, written into user-dirs.dirs when it is not empty.
    // exist decides whether that folder is created.
    const struct {
        const char* name;
        QString configured;
        bool exist;
    } places[] = {
        {"~/Documents", QString(), true},
        {"no ~/Documents", QString(), false},
        {"a documents folder of the user's choice", QStringLiteral("Papers/Documents"), true},
        {"a documents folder of the user's choice that is gone", QStringLiteral("Papers/Documents"),
         false},
    };
    for (const auto& place : places) {
        QTest::addRow("export, %s", place.name)
            << FileChoice::SaveExchangeFile << place.configured << place.exist << "SaveFileDialog"
            << exchange << QFileDialog::AcceptSave;
        QTest::addRow("import, %s", place.name)
            << FileChoice::OpenExchangeFile << place.configured << place.exist << "OpenFileDialog"
            << exchange << QFileDialog::AcceptOpen;
        QTest::addRow("program, %s", place.name)
            << FileChoice::OpenProgram << place.configured << place.exist << "OpenFileDialog" << any
            << QFileDialog::AcceptOpen;
    }
}

void FileChooserTest::eachDialogStartsInDocumentsOrHome() {
    QFETCH(FileChoice, choice);
    QFETCH(QString, configured);
    QFETCH(bool, documentsExist);
    QFETCH(QString, caption);
    QFETCH(QStringList, filters);
    QFETCH(QFileDialog::AcceptMode, mode);
    // The default is ~/Documents. It is replaced by $HOME/configured when the row names a folder
    // of its own.
    QString folder = documents();
    if (!configured.isEmpty()) {
        folder = home() + QLatin1Char('/') + configured;
        QVERIFY(QDir().mkpath(QFileInfo(userDirs()).path()));
        QFile dirs(userDirs());
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Writes, for example, XDG_DOCUMENTS_DIR="$HOME/Papers/Documents", the form the XDG file
        // uses for folders under home.
        QVERIFY(dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/" + configured.toUtf8() + "\"\n") > 0);
        dirs.close();
    }
    if (documentsExist) {
        QVERIFY(QDir().mkpath(folder));
    }
    FileChooser chooser(&m_window);

    Shown shown;
    // A single cancel: the dialog is noted and dismissed, so no file is chosen.
    DialogUser user({cancel(&shown)});
    QCOMPARE(chooser.choose(choice), std::nullopt);
    QVERIFY(user.finished());
    QCOMPARE(shown.caption, caption);
    // Row "a documents folder of the user's choice that is gone": folder is home/Papers/Documents,
    // which is not created, so the dialog must start in home itself.
    QCOMPARE(shown.folder, documentsExist ? folder : home());
    QCOMPARE(shown.filters, filters);
    QCOMPARE(shown.mode, mode);
}

// One chooser carries the remembered folder through five choices. Each choice runs in its own
// block, so the previous DialogUser's timer is gone before the next one starts.
void FileChooserTest::theFolderLastUsedIsRememberedAcrossTheChoices() {
    QVERIFY(QDir().mkpath(documents()));
    const QString games = files() + QStringLiteral("/games");
    const QString exports = files() + QStringLiteral("/exports");
    QVERIFY(QDir().mkpath(games));
    QVERIFY(QDir().mkpath(exports));
    const QString program = games + QStringLiteral("/start.sh");
    // A script with execute bits, which the program choice accepts (row "a script" below).
    QVERIFY(writeFile(program, "#!/bin/sh\n", kExecutable));
    FileChooser chooser(&m_window);

    Shown shown;
    {
        DialogUser user({enter(program, &shown)});
        QCOMPARE(chooser.choose(FileChoice::OpenProgram), program);
        QVERIFY(user.finished());
        // Nothing has been chosen yet, so the first dialog starts in Documents.
        QCOMPARE(shown.folder, documents());
    }
    {
        // Another choice starts where the last one ended.
        DialogUser user({enter(exports + QStringLiteral("/mine.pfd"), &shown)});
        QCOMPARE(chooser.choose(FileChoice::SaveExchangeFile),
                 exports + QStringLiteral("/mine.pfd"));
        QVERIFY(user.finished());
        // The export is another kind of choice, yet it starts in games, the folder of the program
        // picked before.
        QCOMPARE(shown.folder, games);
    }
    {
        // A cancelled dialog leaves the folder as it was.
        DialogUser user({cancel(&shown)});
        QCOMPARE(chooser.choose(FileChoice::OpenExchangeFile), std::nullopt);
        QVERIFY(user.finished());
        QCOMPARE(shown.folder, exports);
    }
    {
        DialogUser user({cancel(&shown)});
        QCOMPARE(chooser.choose(FileChoice::OpenProgram), std::nullopt);
        QVERIFY(user.finished());
        // Two cancels in a row: the program choice still starts in exports.
        QCOMPARE(shown.folder, exports);
    }
    // A folder that has gone is not returned to.
    QVERIFY(QDir(exports).removeRecursively());
    {
        DialogUser user({cancel(&shown)});
        QCOMPARE(chooser.choose(FileChoice::OpenExchangeFile), std::nullopt);
        QVERIFY(user.finished());
        // Once exports is gone, the dialog falls back to Documents, which exists from the start of
        // this case.
        QCOMPARE(shown.folder, documents());
    }
}

// typed is the name entered and written is the file name expected back. ".pfd" in any case counts
// as the extension, so "prof1.PFD" is kept. "my.profile" gains ".pfd", and "prof1." gains only
// "pfd", ending up as "prof1.pfd".
void FileChooserTest::anExportGetsTheExchangeExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("a bare name") << "prof1"
                                 << "prof1.pfd";
    QTest::newRow("with the extension") << "prof1.pfd"
                                        << "prof1.pfd";
    QTest::newRow("with the extension in capitals") << "prof1.PFD"
                                                    << "prof1.PFD";
    QTest::newRow("a dot in the name") << "my.profile"
                                       << "my.profile.pfd";
    QTest::newRow("ending in a dot") << "prof1."
                                     << "prof1.pfd";
}

void FileChooserTest::anExportGetsTheExchangeExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, written);
    // A fresh empty folder per row, so no existing file can bring up the replace question.
    const QString folder = files() + QStringLiteral("/names");
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QDir().mkpath(folder));
    FileChooser chooser(&m_window);

    // For example, typed "my.profile" is entered as folder/my.profile and must come back as
    // folder/my.profile.pfd.
    DialogUser user({enter(folder + QLatin1Char('/') + typed)});
    QCOMPARE(chooser.choose(FileChoice::SaveExchangeFile), folder + QLatin1Char('/') + written);
    QVERIFY(user.finished());
}

// "prof1" is typed, and the extension completes it to the existing prof1.pfd. Only the completed
// name can trigger the question.
void FileChooserTest::anExportReplacingAFileIsAskedAboutUnderItsFullName() {
    const QString folder = files() + QStringLiteral("/replace");
    QVERIFY(QDir().mkpath(folder));
    const QString existing = folder + QStringLiteral("/prof1.pfd");
    QVERIFY(writeFile(existing, "<old/>", kPlain));
    FileChooser chooser(&m_window);

    QString question;
    {
        // Answering No returns to the still-open dialog rather than ending the choice, so a cancel
        // step is needed to close it.
        DialogUser user({enter(folder + QStringLiteral("/prof1")),
                         answerMessage(QMessageBox::No, &question), cancel()});
        QCOMPARE(chooser.choose(FileChoice::SaveExchangeFile), std::nullopt);
        QVERIFY(user.finished());
        // The question must name the file with its extension, not just the text that was typed.
        QVERIFY2(question.contains(QStringLiteral("prof1.pfd")), qPrintable(question));
    }
    {
        DialogUser user(
            {enter(folder + QStringLiteral("/prof1")), answerMessage(QMessageBox::Yes, &question)});
        // Yes makes the choice return the completed path of the existing file.
        QCOMPARE(chooser.choose(FileChoice::SaveExchangeFile), existing);
        QVERIFY(user.finished());
    }
}

void FileChooserTest::aProgramIsAFileTheUserCanStart_data() {
    QTest::addColumn<QString>("name");
    // Across the rows a file passes only with both execute bits and program contents, either
    // compiled or a #! script. The bits alone or the contents alone are refused.
    QTest::addColumn<QByteArray>("bytes");  // "<program>": a compiled program
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("program");

    QTest::newRow("a compiled program") << "game" << QByteArray("<program>") << true << true;
    QTest::newRow("a script") << "start.sh" << QByteArray("#!/bin/sh\nexec true\n") << true << true;
    // As /etc/hostname is here, or any file on a FAT stick.
    QTest::newRow("text with execute bits") << "hostname" << QByteArray("desk\n") << true << false;
    QTest::newRow("plain text") << "notes.txt" << QByteArray("notes\n") << false << false;
    QTest::newRow("a compiled program without execute bits")
        << "game-copy" << QByteArray("<program>") << false << false;
}

void FileChooserTest::aProgramIsAFileTheUserCanStart() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, executable);
    QFETCH(bool, program);
    const QString folder = files() + QStringLiteral("/programs");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QLatin1Char('/') + name;
    if (bytes == "<program>") {
        // The running test binary itself supplies a compiled program's bytes.
        QFile self(QCoreApplication::applicationFilePath());
        QVERIFY(self.open(QIODevice::ReadOnly));
        bytes = self.readAll();
    }
    QVERIFY(writeFile(path, bytes, executable ? kExecutable : kPlain));
    FileChooser chooser(&m_window);

    // An accepted file is returned after a single step.
    if (program) {
        DialogUser user({enter(path)});
        QCOMPARE(chooser.choose(FileChoice::OpenProgram), path);
        QVERIFY(user.finished());
        return;
    }
    // Refused with a word to the user, and the dialog stays open for another choice.
    QString message;
    Shown shown;
    // The refused path: the name is entered, the notice is answered with Ok, and the file dialog,
    // which stays open, is then cancelled.
    DialogUser user({enter(path), answerMessage(QMessageBox::Ok, &message), cancel(&shown)});
    QCOMPARE(chooser.choose(FileChoice::OpenProgram), std::nullopt);
    QVERIFY(user.finished());
    QVERIFY2(message.contains(QStringLiteral("is not a program")), qPrintable(message));
    // The cancel step met the open dialog again, not some other window.
    QCOMPARE(shown.caption, QStringLiteral("OpenFileDialog"));
    // Nothing was chosen: the next dialog starts where the first did.
    DialogUser next({cancel(&shown)});
    QCOMPARE(chooser.choose(FileChoice::OpenProgram), std::nullopt);
    QVERIFY(next.finished());
    // init removed Documents, so the start is home. Since the refusal chose nothing, the folder of
    // the refused file is not remembered.
    QCOMPARE(shown.folder, home());
}

int main(int argc, char** argv) {
    // Qt's own dialog, whichever desktop the test runs on.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    // Created after QApplication, which its QWidget member needs.
    FileChooserTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filechooser.moc"
