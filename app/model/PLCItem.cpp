/*
 * Keeps the texts of a definition-file object by language. Reading stores each text under a
 * normalised language key, and a getter asks the controller for its current key at the moment of
 * the call. No chosen text is cached, so a language change only needs title and help to be
 * announced again.
 */
#include "PLCItem.h"

#include "PLC.h"

#include <QLocale>
#include <QXmlStreamReader>

PLCItem::PLCItem(PLC* plc, QObject* parent)
    : QObject(parent)
    , m_plc(plc)
{
    if (plc)
        connect(plc, &PLC::localeChanged, this, &PLCItem::onLocaleChanged);
}

PLCItem::~PLCItem() = default;

QString PLCItem::languageKey(const QLocale& locale)
{
    // Qt drops the subtags that the language implies, so "de_DE" and "de" in a file share the key
    // "de" and the later text replaces the earlier.
    return locale.bcp47Name();
}

QString PLCItem::textFor(const QHash<QString, QString>& table) const
{
    if (!m_plc || table.isEmpty())
        return QString();
    return table.value(m_plc->languageKey());
}

QString PLCItem::title() const
{
    return textFor(m_titles);
}

QString PLCItem::help() const
{
    return textFor(m_helps);
}

QString PLCItem::titleAxisX() const
{
    return textFor(m_titlesAxisX);
}

QString PLCItem::titleAxisY() const
{
    return textFor(m_titlesAxisY);
}

const PLC* PLCItem::plc() const
{
    return m_plc;
}

PLC* PLCItem::plc()
{
    return m_plc;
}

void PLCItem::onLocaleChanged()
{
    // Both getters are virtual, so a derived class announces its own text here.
    emit titleChanged(title());
    emit helpChanged(help());
}

void PLCItem::readText(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute(QStringLiteral("lang"))) {
        reader.raiseError(QStringLiteral("The attribute \"lang\" is missing."));
        return;
    }
    const QString key = languageKey(QLocale(attributes.value(QStringLiteral("lang")).toString()));
    const QString text = reader.readElementText();
    // readElementText() stops on the end tag, which bears the same name as the start tag; the
    // attributes had to be taken before it.
    const QStringRef name = reader.name();
    if (name == QLatin1String("TITLE"))
        m_titles.insert(key, text);
    else if (name == QLatin1String("HELP"))
        m_helps.insert(key, text);
    else if (name == QLatin1String("TITLE_AXIS_X"))
        m_titlesAxisX.insert(key, text);
    else if (name == QLatin1String("TITLE_AXIS_Y"))
        m_titlesAxisY.insert(key, text);
}

PLCItem& PLCItem::operator=(const PLCItem& other)
{
    if (this != &other) {
        m_titles = other.m_titles;
        m_helps = other.m_helps;
        m_titlesAxisX = other.m_titlesAxisX;
        m_titlesAxisY = other.m_titlesAxisY;
        m_plc = other.m_plc;
    }
    return *this;
}

#include "moc_PLCItem.cpp"
