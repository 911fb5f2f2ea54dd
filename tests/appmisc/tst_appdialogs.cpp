// The language dialog on the demo controller and the About dialog, inside the
// application object, against the simulator.

#include "AboutDlg.h"
#include "AppLocations.h"
#include "AppTestMain.h"
#include "DemoSimSetup.h"
#include "MainWindow.h"
#include "MainWindowTabWidget.h"
#include "PLCChangeLanguageDlg.h"
#include "PLCDb.h"
#include "PLCStatusLabel.h"
#include "PlcSimDefLayout.h"
#include "PlcSimulator.h"
#include "SimulatorConnect.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

const QString kServicePassword = QStringLiteral("2222");
const QString kSerial = QStringLiteral("SN-00042");
constexpr int ConnectTimeoutMs = 5000;

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit UrlRecorder(const QStringList& schemes)
        : m_schemes(schemes)
    {
        // Qt invokes the named slot for each URL of that scheme, so open() must stay a slot that
        // takes a QUrl.
        for (const QString& scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override
    {
        for (const QString& scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Kept in call order with duplicates, so a link opened twice shows up.
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }

private:
    QStringList m_schemes;
};

// Reads from the default database connection. A failed query and a missing row both give "<no
// row>", which matches no expected language, so the check fails with a readable text.
QString storedLanguage()
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT [LastLanguage] FROM [PLC] WHERE [SerialNumber] = ?"));
    q.addBindValue(kSerial);
    return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

} // namespace

// Qt Test runs the slots in declaration order. One simulator, set up in initTestCase(), serves the
// whole class, while the tests that need a controller make their own connection to it.
class TestAppDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void languageDialog();
    void flagOfEveryLanguage();
    void languageCommand();
    void about();

private:
    PLCDb* connectNew();

    PlcSimulator mSim;
    PlcSimDefLayout mLayout;
    QTemporaryDir mSdCard;
};

void TestAppDialogs::initTestCase()
{
    QVERIFY(mSdCard.isValid());
    QVERIFY(mSim.start());
    QString error;
    QVERIFY2(installNamedDemo(mLayout, mSim.engine(), mSdCard.path(), QStringLiteral("Demo TQ"), kSerial,
                              kServicePassword, &error),
             qPrintable(error));
}

void TestAppDialogs::cleanup()
{
    // about() writes this file, yet its first half expects none. Qt Test calls cleanup() after
    // failed tests as well, so nothing is left for the next one.
    QFile::remove(AppLocations::companyHeaderFile());
}

// languageDialog() keeps the result in a unique_ptr, while languageCommand() passes it to the
// window's tab. Both check it for null before use.
PLCDb* TestAppDialogs::connectNew()
{
    return connectServiceToSimulator(mSim.port(), kServicePassword, ConnectTimeoutMs);
}

// Items, flags and the current item of the demo's three languages; OK applies
// the choice to the controller and stores it with the controller's row.
void TestAppDialogs::languageDialog()
{
    std::unique_ptr<PLCDb> plc(connectNew());
    QVERIFY(plc);
    QWidget tab;

    // Makes row 1, Deutsch, the expected current item, so that choosing English below is a real
    // change.
    plc->setLocale(QLocale(QStringLiteral("de")));
    {
        PLCChangeLanguageDlg dialog(plc.get(), &tab);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Změna jazyka"));
        QCOMPARE(dialog.parentWidget(), &tab);
        QComboBox* box = dialog.languageBox();
        QCOMPARE(box->count(), 3);
        const QStringList texts = {box->itemText(0), box->itemText(1), box->itemText(2)};
        QCOMPARE(texts, QStringList({QStringLiteral("Čeština"), QStringLiteral("Deutsch"), QStringLiteral("English")}));
        QCOMPARE(box->itemData(0).toString(), QStringLiteral("cs"));
        QCOMPARE(box->itemData(2).toString(), QStringLiteral("en"));
        QCOMPARE(box->itemData(1, Qt::SizeHintRole).toSize(), QSize(100, 25));
        // Flags by territory: Czech Republic, Germany, the United States.
        for (int row = 0; row < 3; ++row)
            QVERIFY2(!box->itemIcon(row).pixmap(QSize(16, 11)).isNull(), qPrintable(texts.at(row)));
        QCOMPARE(box->currentIndex(), 1);

        box->setCurrentIndex(2);
        // The dialog is used without exec(): the click alone runs its handler, and result() holds
        // the outcome.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QCOMPARE(plc->locale().language(), QLocale::English);
    // Only the start is compared, so "en" and "en_US" both pass.
    QVERIFY2(storedLanguage().startsWith(QStringLiteral("en")), qPrintable(storedLanguage()));

    // A language the file does not list: the first item is current; Storno
    // changes nothing.
    plc->setLocale(QLocale(QStringLiteral("fr")));
    PLCChangeLanguageDlg dialog(plc.get(), &tab);
    QCOMPARE(dialog.languageBox()->currentIndex(), 0);
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(plc->locale().language(), QLocale::French);
}

// The languages a controller may offer find their flag by the territory Qt
// gives them, the same file the status label's tool tip names.
void TestAppDialogs::flagOfEveryLanguage()
{
    const QStringList languages = {QStringLiteral("cs"), QStringLiteral("en"), QStringLiteral("de"),
                                   QStringLiteral("sk"), QStringLiteral("pl"), QStringLiteral("hu"),
                                   QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("ru"),
                                   QStringLiteral("en_GB")};
    for (const QString& language : languages) {
        const QString file = PLCChangeLanguageDlg::flagFile(QLocale(language));
        QVERIFY2(!file.isEmpty(), qPrintable(language));
        // A path alone proves little; a null pixmap tells that the image is missing or cannot be
        // decoded.
        QVERIFY2(!QIcon(file).pixmap(QSize(16, 11)).isNull(), qPrintable(file));
    }
    // QLocale completes a bare "en" to the United States, hence us.png.
    QCOMPARE(PLCChangeLanguageDlg::flagFile(QLocale(QStringLiteral("en"))), QStringLiteral(":/Images/Flags/us.png"));
}

// The window's command and the tab's status label open the dialog for the
// tab's controller, with the tab page as parent.
void TestAppDialogs::languageCommand()
{
    MainWindow window;
    // Called by hand so that the action's state is current before it is checked, here without a
    // tab and below with one.
    window.onIdle();
    QVERIFY(!window.actPLCChangeLanguage->isEnabled());
    PLCDb* plc = connectNew();
    QVERIFY(plc);
    window.openPLCTab(plc);
    window.onIdle();
    QVERIFY(window.actPLCChangeLanguage->isEnabled());

    QPointer<PLCChangeLanguageDlg> seen;
    // Doubles as the sign that the dialog appeared: the timer sets it, and each wait below ends
    // once it is no longer null.
    QWidget* parent = nullptr;
    // A modal dialog can hold trigger() in an event loop of its own, so the test could not close
    // it from the next statement. The timer also fires inside that loop: every 20 ms it looks for
    // an active language dialog, notes its parent and rejects it. Other modal windows are left
    // alone.
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, [&]() {
        if (auto* dialog = qobject_cast<PLCChangeLanguageDlg*>(QApplication::activeModalWidget())) {
            seen = dialog;
            parent = dialog->parentWidget();
            dialog->reject();
        }
    });
    closer.start();
    window.actPLCChangeLanguage->trigger();
    // Works whether the dialog blocks trigger() or opens later: the wait processes events for up
    // to 60 seconds, but ends as soon as the parent is known.
    QTRY_VERIFY_WITH_TIMEOUT(parent, 60000);
    QCOMPARE(parent, window.tabWidget()->currentWidget());

    // Without this reset the second wait would pass on the parent found by the first.
    parent = nullptr;
    // The label is nested in the widget on the tab's left side, so it is looked up there by type.
    QWidget* button = window.tabWidget()->tabBar()->tabButton(0, QTabBar::LeftSide);
    QVERIFY(button);
    auto* label = button->findChild<PLCStatusLabel*>();
    QVERIFY(label);
    QVERIFY(label->changeLanguageAction()->isEnabled());
    label->changeLanguageAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(parent, 60000);
    QCOMPARE(parent, window.tabWidget()->widget(0));
}

void TestAppDialogs::about()
{
    {
        // No header page: an empty page above the version.
        AboutDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("O aplikaci"));
        QVERIFY(!QCoreApplication::applicationVersion().isEmpty());
        QCOMPARE(dialog.versionLabel()->text(), QStringLiteral("Verze: ") + QCoreApplication::applicationVersion());
        QVERIFY(dialog.browser()->toPlainText().isEmpty());
    }

    QFile header(AppLocations::companyHeaderFile());
    QVERIFY(header.open(QIODevice::WriteOnly));
    header.write("<html><body><p>Talvex heat pumps</p><a href=\"https://example.invalid/\">web</a></body></html>");
    header.close();
    // A second dialog, built only after the page has been written and closed; the first one is
    // already gone.
    AboutDlg dialog;
    QVERIFY(dialog.browser()->toPlainText().contains(QStringLiteral("Talvex heat pumps")));
    // With openLinks off, QTextBrowser emits anchorClicked() without loading the link, which
    // leaves the decision to the dialog.
    QVERIFY(!dialog.browser()->openLinks());

    // Web and mail links go to the desktop once; anything else goes nowhere.
    UrlRecorder opened({QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("file"),
                        QStringLiteral("ftp")});
    const QUrl web(QStringLiteral("https://example.invalid/"));
    // Goes through the signal and not the handler, so it also checks the connection: a missing one
    // would record nothing, a double one the same URL twice.
    emit dialog.browser()->anchorClicked(web);
    dialog.onAnchorClicked(QUrl(QStringLiteral("mailto:service@example.invalid")));
    dialog.onAnchorClicked(QUrl::fromLocalFile(QStringLiteral("/etc/passwd")));
    dialog.onAnchorClicked(QUrl(QStringLiteral("ftp://example.invalid/")));
    // Exactly two URLs, in this order. The file and ftp schemes are recorded as well, so a link of
    // theirs that was passed on would appear here.
    QCOMPARE(opened.urls, QList<QUrl>({web, QUrl(QStringLiteral("mailto:service@example.invalid"))}));
    // The browser still shows its local page, so none of the links made it navigate away.
    QVERIFY(dialog.browser()->source().isLocalFile());
}

KELMARIS_APP_TEST_MAIN(TestAppDialogs)
#include "tst_appdialogs.moc"
