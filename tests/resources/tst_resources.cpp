// Scans the program's sources for the resource names they use (":/Images/…",
// ":/Qss/…") and checks that each is compiled in, so a picture named in code
// but never added shows up here and not as a blank button in the window.
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

QString sourceRoot()
{
    QString root = qEnvironmentVariable("KELMARIS_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(KELMARIS_SOURCE_TREE);
    return root;
}

// name → first file that uses it
QMap<QString, QString> namedResources()
{
    static const QRegularExpression re(QStringLiteral(R"(:/(?:Images|Qss)/[A-Za-z0-9_./-]+\.(?:png|svg|qss))"));
    QMap<QString, QString> names;
    const QString root = sourceRoot();
    for (const char* dir : {"app", "utils", "platform", "tools"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(dir),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qss")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = re.globalMatch(text);
            while (matches.hasNext()) {
                const QString name = matches.next().captured(0);
                if (!names.contains(name))
                    names.insert(name, path.mid(root.size() + 1));
            }
        }
    }
    return names;
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    void everyNamedResourceExists()
    {
        const QMap<QString, QString> names = namedResources();
        // The scan itself must see the sources; an empty set would pass silently.
        QVERIFY2(names.contains(QStringLiteral(":/Images/print.png")), qPrintable(sourceRoot()));
        QVERIFY(names.contains(QStringLiteral(":/Images/ThinBorder.png")));
        QStringList missing;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            if (!QFile::exists(it.key()))
                missing << it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')');
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    void everyPictureLoads()
    {
        // A file that is there but not a readable picture is as blank as a missing one.
        const QMap<QString, QString> names = namedResources();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (!it.key().endsWith(QLatin1String(".png")))
                continue;
            const QImage image(it.key());
            QVERIFY2(!image.isNull(), qPrintable(it.key()));
        }
    }
};

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
