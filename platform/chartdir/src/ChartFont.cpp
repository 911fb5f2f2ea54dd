/*
 * Maps font file names to Liberation fonts and caches each font with its metrics by name and size.
 * Both public functions go through entry(), so text is measured and drawn with the same font. The
 * cache is plain static state without a lock.
 */
#include "ChartFont.h"

#include <QCoreApplication>
#include <QHash>

#include <cmath>
#include <memory>

namespace ChartFont {

namespace {

struct Entry {
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
};

// Fonts are kept for the whole run (a few names and sizes) and freed with
// the application object, before Qt's own font caches go.
struct Cache {
    QHash<QString, Entry *> entries;
    QString lastName;
    double lastSize = -1;
    Entry *last = nullptr;
};

// Created at first use and freed by a Qt post routine. References from font() and metrics() are
// good until then, because each Entry is on the heap and stays put when the hash grows.
Cache *g_cache = nullptr;

void freeCache()
{
    if (!g_cache)
        return;
    qDeleteAll(g_cache->entries);
    delete g_cache;
    g_cache = nullptr;
}

Entry &entry(const QString &name, double size)
{
    if (!g_cache) {
        g_cache = new Cache;
        qAddPostRoutine(freeCache);
    }
    Cache &c = *g_cache;
    // Texts come in runs of the same font: the last one answers without a lookup.
    if (c.last && size == c.lastSize && name == c.lastName)
        return *c.last;
    const QString key = name + QLatin1Char('|') + QString::number(size);
    Entry *&e = c.entries[key];
    if (!e) {
        e = new Entry;
        QString base = name.toLower();
        const int slash = base.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            base = base.mid(slash + 1);
        // "fonts/Arialbd.TTF" has become "arialbd.ttf" by now and ends as "arialbd", with the
        // style "bd".
        if (base.endsWith(QLatin1String(".ttf")) || base.endsWith(QLatin1String(".ttc")))
            base.chop(4);
        // An unknown name gets the sans family, and its whole name is searched for style marks.
        QString family = QStringLiteral("Liberation Sans");
        QString style = base;
        if (base.startsWith(QLatin1String("times"))) {
            family = QStringLiteral("Liberation Serif");
            style = base.mid(5);
        } else if (base.startsWith(QLatin1String("cour"))) {
            family = QStringLiteral("Liberation Mono");
            style = base.mid(4);
        } else if (base.startsWith(QLatin1String("arial"))) {
            style = base.mid(5);
        }
        const bool bold = style.contains(QLatin1String("bd")) || style.contains(QLatin1String("bold")) ||
                          style == QLatin1String("b") || style == QLatin1String("bi");
        // "bi" counts as bold above and as italic here, because it ends in i.
        const bool italic = style.endsWith(QLatin1Char('i')) || style.contains(QLatin1String("italic"));
        QFont f(family);
        f.setStyleHint(QFont::SansSerif);
        // Points become pixels at 96 dpi: 9 gives 12, and 8 gives 10.67, rounded to 11. A size of
        // zero or less counts as 8.
        f.setPixelSize(qMax(1, int(std::lround((size > 0 ? size : 8) * 96.0 / 72.0))));
        f.setBold(bold);
        f.setItalic(italic);
        e->font = f;
        e->metrics.reset(new QFontMetricsF(f));
    }
    // Remembered for the shortcut above. The three fields must change together, or a wrong font
    // would answer.
    c.lastName = name;
    c.lastSize = size;
    c.last = e;
    return *e;
}

}  // namespace

const QFont &font(const QString &name, double size)
{
    return entry(name, size).font;
}

const QFontMetricsF &metrics(const QString &name, double size)
{
    return *entry(name, size).metrics;
}

}  // namespace ChartFont
