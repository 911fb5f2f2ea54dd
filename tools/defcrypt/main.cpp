// kelmaris-defcrypt: converts a definition file between its plain XML form and
// the scrambled, compressed form in which controllers, the web store and the
// local cache keep it.
//
//   kelmaris-defcrypt encrypt <plain.xml> <stored.def>
//   kelmaris-defcrypt decrypt <stored.def> <plain.xml>

#include "Helpers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTextStream>

namespace {

int usage(QTextStream& err)
{
    err << "usage: kelmaris-defcrypt encrypt|decrypt <input> <output>\n";
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return usage(err);

    const QString mode = args.at(1);
    if (mode != QLatin1String("encrypt") && mode != QLatin1String("decrypt"))
        return usage(err);

    QFile in(args.at(2));
    if (!in.open(QIODevice::ReadOnly)) {
        err << "kelmaris-defcrypt: cannot read " << in.fileName() << ": " << in.errorString() << "\n";
        return 1;
    }
    const QByteArray input = in.readAll();

    QByteArray output;
    if (mode == QLatin1String("encrypt")) {
        output = encrypt(input);
    } else {
        output = decrypt(input);
        if (output.isEmpty() && !input.isEmpty()) {
            err << "kelmaris-defcrypt: " << in.fileName() << " is not a stored definition file\n";
            return 1;
        }
    }

    QSaveFile out(args.at(3));
    if (!out.open(QIODevice::WriteOnly) || out.write(output) != output.size() || !out.commit()) {
        err << "kelmaris-defcrypt: cannot write " << out.fileName() << ": " << out.errorString() << "\n";
        return 1;
    }
    return 0;
}
