/*
 * Paints, measures and edits the cells of a structure table, with the editor chosen by the kind
 * that kindOf() derives from the structure's type. createEditor() builds the widget with its
 * validator and limits, setEditorData() fills it and notes the content in the kFilled property,
 * and setModelData() compares against that note, parses, checks and writes to the PLCStrState. The
 * phone and program popups skip the note and end through commitAndCloseEditor() or
 * rollbackAndCloseEditor(). Limits are worked out anew at each step, so the ones in force when
 * writing decide.
 */
#include "EditorDelegate.h"

#include "Helpers.h"
#include "PLC.h"
#include "PLCEnumItem.h"
#include "PLCStrParam.h"
#include "PLCStrParamTP_PHONENUM.h"
#include "PLCWPHONENUMEdit.h"
#include "PLCWParamsDM.h"
#include "PLCWParamsTable.h"
#include "PLCWTPROGEdit.h"
#include "QLineEditEx.h"
#include "TimeValidator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>

using namespace PLCItemNames;

namespace {

// What an editor was filled with, so that leaving it untouched writes nothing.
const char* const kFilled = "kelmarisFilledWith";

// Types that share an editor and a conversion share a kind; None stands for a type without an
// editor.
enum class Kind { None, Bool, Signed, Unsigned, Real, Enum, String, Phone, Time, Date, DateTime, Program, Ip, RmAdr };

// Width is lost here (TP_SINT and TP_DINT are both Signed), which is why typeRange() goes back to
// the type. A type not listed becomes None, and createEditor() then opens nothing.
Kind kindOf(Enums::SymbTypes type)
{
    switch (type) {
    case Enums::TP_BOOL:
    case Enums::TS_BOOL:
        return Kind::Bool;
    case Enums::TP_INT:
    case Enums::TP_SINT:
    case Enums::TP_DINT:
    case Enums::TS_INT:
    case Enums::TS_SINT:
    case Enums::TS_DINT:
        return Kind::Signed;
    case Enums::TP_UINT:
    case Enums::TP_USINT:
    case Enums::TP_UDINT:
    case Enums::TS_UINT:
    case Enums::TS_USINT:
    case Enums::TS_UDINT:
        return Kind::Unsigned;
    case Enums::TP_REAL:
    case Enums::TS_REAL:
    case Enums::TP_LREAL:
    case Enums::TS_LREAL:
        return Kind::Real;
    case Enums::TP_SHORT_ENUM:
    case Enums::TP_LONG_ENUM:
        return Kind::Enum;
    case Enums::TP_STRING4:
    case Enums::TP_STRING8:
    case Enums::TP_STRING16:
    case Enums::TP_STRING20:
    case Enums::TP_STRING40:
    case Enums::TP_STRING80:
    case Enums::TP_STRING120:
    case Enums::TP_STRING160:
    case Enums::TP_STRINGPHONENUMBER:
        return Kind::String;
    case Enums::TP_PHONENUM:
        return Kind::Phone;
    case Enums::TP_TIME:
    case Enums::TS_TIME:
        return Kind::Time;
    case Enums::TP_DATE:
    case Enums::TS_DATE:
        return Kind::Date;
    case Enums::TP_DATE_TIME:
    case Enums::TS_DATE_TIME:
        return Kind::DateTime;
    case Enums::TP_T_PROG:
        return Kind::Program;
    case Enums::TP_IP:
        return Kind::Ip;
    case Enums::TP_RMADR:
        return Kind::RmAdr;
    default:
        return Kind::None;
    }
}

// The range an integer kind can hold in the controller.
void typeRange(Enums::SymbTypes type, qint64* lo, qint64* hi)
{
    // TP_DINT and TS_DINT take the default, the signed 32-bit range. Kinds such as strings also
    // land there by way of createEditor(), which does not use their limits.
    switch (type) {
    case Enums::TP_SINT:
    case Enums::TS_SINT:
        *lo = -128;
        *hi = 127;
        return;
    case Enums::TP_INT:
    case Enums::TS_INT:
        *lo = -32768;
        *hi = 32767;
        return;
    case Enums::TP_USINT:
    case Enums::TS_USINT:
        *lo = 0;
        *hi = 255;
        return;
    case Enums::TP_UINT:
    case Enums::TS_UINT:
        *lo = 0;
        *hi = 65535;
        return;
    case Enums::TP_UDINT:
    case Enums::TS_UDINT:
        *lo = 0;
        *hi = 4294967295LL;
        return;
    default:
        *lo = INT_MIN;
        *hi = INT_MAX;
        return;
    }
}

// The limits an edited value must keep: the type's range narrowed by the
// structure's MN_VAL and MX_VAL where it has them.
struct Limits
{
    // A double holds every 32-bit integer exactly, so one pair of fields serves integers, times
    // and reals.
    double lo = 0;
    double hi = 0;
    // Whether the definition file gives MN_VAL and MX_VAL.
    bool hasLo = false;
    bool hasHi = false;
};

// The state must not be null. One that is not a PLCStrParam has no limits of its own and gets the
// bare range of its type.
Limits limitsOf(const PLCStrState* state, Kind kind)
{
    const auto* param = qobject_cast<const PLCStrParam*>(state);
    const QVariant mn = param ? param->valueMin() : QVariant();
    const QVariant mx = param ? param->valueMax() : QVariant();
    Limits l;
    l.hasLo = mn.isValid();
    l.hasHi = mx.isValid();
    if (kind == Kind::Real) {
        // Limits are rounded to the structure's decimals, as setModelData() rounds the input
        // before it compares; with precision 2 a limit of 1.236 becomes 1.24, the number the tool
        // tip shows. For a real a given limit takes the place of the type's range.
        const int p = state->precision();
        const bool lreal = state->type() == Enums::TP_LREAL || state->type() == Enums::TS_LREAL;
        l.hi = lreal ? DBL_MAX : double(FLT_MAX);
        l.lo = -l.hi;
        if (mn.isValid())
            l.lo = round(mn.toDouble(), p);
        if (mx.isValid())
            l.hi = round(mx.toDouble(), p);
        return l;
    }
    qint64 lo = 0;
    qint64 hi = 0;
    // Times are edited as non-negative int values, so their range does not come from typeRange().
    if (kind == Kind::Time) {
        lo = 0;
        hi = INT_MAX;
    } else {
        typeRange(state->type(), &lo, &hi);
    }
    // Integer limits can only narrow the range: a TP_SINT with MN_VAL -200 and MX_VAL 100 keeps
    // -128 to 100.
    if (mn.isValid())
        lo = qMax(lo, mn.toLongLong());
    if (mx.isValid())
        hi = qMin(hi, mx.toLongLong());
    l.lo = double(lo);
    l.hi = double(hi);
    return l;
}

// Numbers as the controller's locale writes them, within limits: other
// characters and more decimals than allowed are Invalid, a number outside the
// limits Intermediate (so that leaving the editor still reaches the limit
// check, and Return does not commit).
class NumberValidator : public QValidator
{
public:
    NumberValidator(const QLocale& locale, double lo, double hi, int decimals, QObject* parent)
        : QValidator(parent)
        , m_locale(locale)
        , m_lo(lo)
        , m_hi(hi)
        , m_decimals(decimals)
    {
    }

    // The loop judges the characters and counts decimals; only then does parseNumber(), the parser
    // setModelData() uses too, give the value for the range check. The input itself is left
    // unchanged.
    State validate(QString& input, int& pos) const override
    {
        Q_UNUSED(pos)
        const QChar point = m_locale.decimalPoint();
        const QChar group = m_locale.groupSeparator();
        // -1 means that no decimal point was seen; from 0 on it counts the digits after it.
        // \"12.50\" goes from -1 to 0 at the point and ends at 2.
        int decimals = -1;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c.isDigit()) {
                if (decimals >= 0)
                    ++decimals;
                continue;
            }
            // A sign may stand only in front, and a minus only where the lower limit is negative.
            if (c == QLatin1Char('-') || c == QLatin1Char('+')) {
                if (i != 0 || (c == QLatin1Char('-') && m_lo >= 0))
                    return Invalid;
                continue;
            }
            // The group separator is tested before the decimal point, so where a dot groups
            // thousands, as in German, \"1.234\" has no decimals and reads as 1234.
            if (c.isSpace() || c == group)
                continue;
            // A dot is taken beside the locale's own point, so \"1.5\" can be typed where \"1,5\"
            // is usual; parseNumber() accepts both. A second point, or one where no decimals are
            // allowed, is refused.
            if (c == point || c == QLatin1Char('.')) {
                if (m_decimals == 0 || decimals >= 0)
                    return Invalid;
                decimals = 0;
                continue;
            }
            return Invalid;
        }
        if (decimals > m_decimals)
            return Invalid;
        double value = 0;
        // An empty field or a lone minus is no number yet but may become one with the next key.
        if (!EditorDelegate::parseNumber(input, m_locale, &value))
            return Intermediate;
        // With limits 10 to 50, typing 25 passes through 2; Invalid would block that first key.
        if (value < m_lo || value > m_hi)
            return Intermediate;
        return Acceptable;
    }

private:
    QLocale m_locale;
    double m_lo;
    double m_hi;
    int m_decimals;
};

// Gives a template that still holds %1 and %2 for the two limits: each cell's own %1 is replaced
// by a text that brings a placeholder with it.
QString limitToolTip()
{
    const QString cell = QStringLiteral("<td style=\"white-space: nowrap\">%1</td>");
    return QStringLiteral("<table><tr>") + cell.arg(EditorDelegate::tr("Minimální hodnota:"))
           + cell.arg(QStringLiteral("<b>%1</b>")) + QStringLiteral("</tr><tr>")
           + cell.arg(EditorDelegate::tr("Maximální hodnota:")) + cell.arg(QStringLiteral("<b>%2</b>"))
           + QStringLiteral("</tr></table>");
}

// The limit tool tip filled in; a limit the definition file does not give
// shows as a dash, not as the type's range.
QString limitToolTip(const Limits& limits, const std::function<QString(double)>& text)
{
    const QString none = QStringLiteral("\u2013");
    // Both texts go into one arg() call, so that a percent sign in the first cannot be taken for a
    // placeholder of the second.
    return limitToolTip().arg(limits.hasLo ? text(limits.lo) : none, limits.hasHi ? text(limits.hi) : none);
}

// The editors' font: bold, half the row's height in pixels.
QFont editorFont(QFont font, int rowHeight)
{
    font.setBold(true);
    // QFont needs a pixel size above 0, so a row of height 0 or 1 keeps the font's size; a row of
    // 25 gives 12.
    if (rowHeight / 2 > 0)
        font.setPixelSize(rowHeight / 2);
    return font;
}

QLocale controllerLocale(const PLC* plc)
{
    // Without a controller the application's default locale is used.
    return plc ? plc->locale() : QLocale();
}

// An integer without group separators, a real with the structure's decimals.
QString editText(const PLCStrState* state, Kind kind, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // setEditorData() makes the text of a time itself, so the default serves strings, IP addresses
    // and Kind::RmAdr.
    switch (kind) {
    case Kind::Signed:
        return plain.toString(state->value().toLongLong());
    case Kind::Unsigned:
        return plain.toString(state->value().toULongLong());
    case Kind::Real:
        return plain.toString(state->value().toDouble(), 'f', state->precision());
    default:
        return state->formatedValue(false);
    }
}

// The items a combo editor offers: the two texts of a boolean, or the
// enumeration's items that ITM_VIS lets the user see (all without ITM_VIS).
void fillCombo(QComboBox* combo, const PLCStrState* state, Kind kind)
{
    // The order matters: setEditorData() and setModelData() take index 0 for false and index 1 for
    // true.
    if (kind == Kind::Bool) {
        combo->addItem(state->enumText(0), false);
        combo->addItem(state->enumText(1), true);
        return;
    }
    const auto* param = qobject_cast<const PLCStrParam*>(state);
    const bool masked = param && state->item(ITM_VIS);
    const uint itmVis = masked ? param->itmVis() : 0xFFFFFFFFu;
    const QList<PLCEnumItem*> items = state->enumItems();
    for (int i = 0; i < items.size(); ++i) {
        // Bit i of the mask shows item i, so a mask of 5 (binary 101) shows items 0 and 2. With a
        // mask, items from 16 on are hidden.
        if (masked && (i > 15 || !getBit(itmVis, static_cast<unsigned char>(i))))
            continue;
        // The value travels as item data because hidden items shift the index: with a mask of 5,
        // item 2 stands at index 1.
        combo->addItem(items.at(i)->title(), items.at(i)->value());
    }
}

// The combo editor's list opens at least as wide as its widest item, also
// where the cell (and so the editor) is narrower.
void widenComboList(QComboBox* combo)
{
    QAbstractItemView* view = combo->view();
    int width = view->sizeHintForColumn(0) + 2 * view->frameWidth();
    // A list that scrolls loses the width of its scroll bar, which is added so that the widest
    // item still fits.
    if (combo->count() > combo->maxVisibleItems())
        width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    view->setMinimumWidth(width);
}

} // namespace

// The table becomes the parent and so deletes the delegate with itself. Both pointers may be null;
// the methods check them before use.
EditorDelegate::EditorDelegate(PLC* plc, PLCWParamsTable* table, bool isParams)
    : QStyledItemDelegate(table)
    , m_plc(plc)
    , m_table(table)
    , m_isParams(isParams)
{
    // The controller's language renames the items of an open combo editor;
    // the structures take their new titles first.
    if (m_plc)
        connect(m_plc, &PLC::localeChanged, this, &EditorDelegate::refreshOpenEditor, Qt::QueuedConnection);
}

// Acts only on an open combo editor; the line, date and popup editors are left as they are.
void EditorDelegate::refreshOpenEditor()
{
    if (!m_table || !m_table->isEditing())
        return;
    const QModelIndex index = m_table->currentIndex();
    auto* combo = qobject_cast<QComboBox*>(m_table->indexWidget(index));
    PLCStrState* state = PLCWParamsDM::stateOf(index);
    if (!combo || !state)
        return;
    // The items anew (the user's choice, not yet written, stays chosen), and
    // the row measured anew, so that a fitted column makes room for them; the
    // cell may have grown meanwhile: the editor covers it again.
    setEditorData(combo, index);
    if (PLCWParamsDM* model = m_table->paramsModel())
        model->refreshRow(index);
    // The view does not make this call, so the option it would pass is put together here, with the
    // cell's rectangle as it is after refreshRow().
    QStyleOptionViewItem option;
    option.initFrom(m_table->viewport());
    option.widget = m_table;
    option.rect = m_table->visualRect(index);
    updateEditorGeometry(combo, option, index);
}

// Drops all spaces and tries up to three readings: the locale's, the locale's with dots turned
// into its decimal point, and the C locale's. In Czech \"1 234,5\" succeeds at the first try as
// 1234.5, and \"1234.5\" at the second. The value is written only on success, so a caller's
// variable keeps its content after false.
bool EditorDelegate::parseNumber(const QString& text, const QLocale& locale, double* value)
{
    QString s;
    s.reserve(text.size());
    const bool spaceGroups = locale.groupSeparator().isSpace();
    for (const QChar c : text) {
        if (c.isSpace() || (spaceGroups && c == locale.groupSeparator()))
            continue;
        s.append(c);
    }
    if (s.isEmpty())
        return false;
    bool ok = false;
    double v = locale.toDouble(s, &ok);
    // Where the dot groups thousands it must not be turned into a decimal point, so this try is
    // left out there.
    if (!ok && locale.decimalPoint() != QLatin1Char('.') && locale.groupSeparator() != QLatin1Char('.')) {
        QString dotted = s;
        dotted.replace(QLatin1Char('.'), locale.decimalPoint());
        v = locale.toDouble(dotted, &ok);
    }
    if (!ok)
        v = QLocale::c().toDouble(s, &ok);
    // QLocale also reads \"inf\" and \"nan\". NaN is neither below nor above a limit, so it would
    // slip through the callers' range checks.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Needs exactly four fields of 0 to 255 and takes an empty one as 0: \"10..0.1\" gives 10, 0, 0,
// 1. The result is handed over only when all four fields are good.
bool EditorDelegate::parseIp(const QString& text, QVariantList* bytes)
{
    const QStringList fields = text.split(QLatin1Char('.'));
    if (fields.size() != 4)
        return false;
    QVariantList result;
    for (const QString& field : fields) {
        int v = 0;
        if (!field.isEmpty()) {
            bool ok = false;
            v = field.toInt(&ok, 10);
            if (!ok || v < 0 || v > 255)
                return false;
        }
        result << v;
    }
    *bytes = result;
    return true;
}

// Adjusts a copy of the option and fills backgrounds first, then lets the base class draw on top;
// a fill after that call would cover the text.
void EditorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The whole current row is bold, including its cells that are not selected.
    if (m_table && index.row() == m_table->currentIndex().row())
        opt.font.setBold(true);

    if (opt.state & QStyle::State_Selected) {
        const bool folderRow = PLCWParamsDM::folderOf(index) != nullptr;
        const QBrush yellow(Qt::yellow);
        const QBrush white(Qt::white);
        const bool focus = opt.state & QStyle::State_HasFocus;
        // The row's compare colour, if it has one.
        QColor compareColor;
        // A folder row takes no compare colour, so without focus its text is black.
        if (!folderRow) {
            const QVariant fg = index.data(Qt::ForegroundRole);
            if (fg.canConvert<QColor>())
                compareColor = fg.value<QColor>();
        }
        if (!focus) {
            // Without focus the selection is only the style sheet's frame:
            // the text keeps the row's colour on white, whatever the style
            // would paint for an inactive selection.
            painter->fillRect(opt.rect, white);
            opt.palette.setBrush(QPalette::All, QPalette::Highlight, white);
            opt.palette.setColor(QPalette::All, QPalette::HighlightedText,
                                 compareColor.isValid() ? compareColor : QColor(Qt::black));
        } else if (m_isParams) {
            // With focus in a parameter table, an editable cell keeps the style's highlight and
            // takes the compare colour for its text. A folder turns yellow, and a read-only cell
            // turns white with black text, which replaces the compare colour set just before.
            if (compareColor.isValid())
                opt.palette.setColor(QPalette::All, QPalette::HighlightedText, compareColor);
            if (folderRow) {
                painter->fillRect(opt.rect, yellow);
            } else if (!(index.flags() & Qt::ItemIsEditable)) {
                painter->fillRect(opt.rect, white);
                opt.palette.setColor(QPalette::All, QPalette::HighlightedText, Qt::black);
            }
        } else if (folderRow) {
            // In a table that is not for parameters nothing is shown as editable: folders are
            // yellow, other cells white with black text.
            painter->fillRect(opt.rect, yellow);
        } else {
            painter->fillRect(opt.rect, white);
            opt.palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::black);
        }
    }
    QStyledItemDelegate::paint(painter, opt, index);
}

QSize EditorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measured as the current row is painted: bold and selected (the style
    // sheet frames a selected cell), with the cell's picture and its text.
    // A picture's own size (the size-hint role) is only the least.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.font.setBold(true);
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.state |= QStyle::State_Selected;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The empty size lets the style work out the contents from the option's text, font and
    // picture.
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
    const QVariant least = index.data(Qt::SizeHintRole);
    if (least.canConvert<QSize>())
        size = size.expandedTo(least.toSize());

    // An editor covers its cell: the cell leaves room for the date editor's
    // text and buttons, and for the longest item of a combo editor, each in
    // the editor's font.
    const PLCStrState* state = index.column() == PLCWParamsDM::ColValue ? PLCWParamsDM::stateOf(index) : nullptr;
    // Columns other than the value column stay at None and so get no room for an editor.
    const Kind kind = state ? kindOf(state->type()) : Kind::None;
    if (!m_isParams || !m_table)
        return size;
    // The editor's font depends on the row's height, so a higher row can ask for a wider column.
    const QFont font = editorFont(option.font, m_table->rowHeight(index.row()));
    if (kind == Kind::Date || kind == Kind::DateTime) {
        // A probe that is never shown, set up as createEditor() sets up the real one. Format and
        // font must stay the same in both places, or the opened editor will not fit its cell.
        QDateTimeEdit probe;
        probe.setDisplayFormat(kind == Kind::Date ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy hh:mm"));
        probe.setFont(font);
        size.setWidth(qMax(size.width(), probe.sizeHint().width()));
    } else if (kind == Kind::Bool || kind == Kind::Enum) {
        QComboBox probe;
        // Filled by the same function as the editor, so items hidden by ITM_VIS do not widen the
        // column.
        fillCombo(&probe, state, kind);
        probe.setFont(font);
        size.setWidth(qMax(size.width(), probe.sizeHint().width()));
    }
    return size;
}

// Null tells the view that the cell has no editor: for another column, for a row without a
// structure and for Kind::None. The two popups return early and so skip the size, font and
// alignment set at the end for editors inside the cell.
QWidget* EditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    if (index.column() != PLCWParamsDM::ColValue)
        return nullptr;
    PLCStrState* state = PLCWParamsDM::stateOf(index);
    if (!state || !m_table)
        return nullptr;

    const int h = m_table->rowHeight(index.row());
    const int w = m_table->columnWidth(index.column());
    const QFont font = editorFont(option.font, h);
    const QLocale locale = controllerLocale(m_plc);
    const bool online = m_plc && m_plc->isOnline();
    const Kind kind = kindOf(state->type());
    const Limits limits = limitsOf(state, kind);

    QWidget* editor = nullptr;
    QString inputMask; // after the font: a mask's first text repolishes the edit
    switch (kind) {
    case Kind::None:
        return nullptr;
    case Kind::Bool:
    case Kind::Enum: {
        auto* combo = new QComboBox(parent);
        fillCombo(combo, state, kind);
        editor = combo;
        break;
    }
    case Kind::Signed:
    case Kind::Unsigned: {
        auto* line = new QLineEditEx(parent);
        line->setValidator(new NumberValidator(locale, limits.lo, limits.hi, 0, line));
        line->setToolTip(limitToolTip(limits, [](double v) { return QString::number(qint64(v)); }));
        editor = line;
        break;
    }
    case Kind::Real: {
        auto* line = new QLineEditEx(parent);
        const int p = state->precision();
        line->setValidator(new NumberValidator(locale, limits.lo, limits.hi, p, line));
        // The lambda can hold the local locale by reference because limitToolTip() calls it at
        // once and does not keep it.
        line->setToolTip(limitToolTip(limits, [&locale, p](double v) { return locale.toString(v, 'f', p); }));
        editor = line;
        break;
    }
    case Kind::String: {
        auto* line = new QLineEditEx(parent);
        // At least one character, since a maximum length of 0 would leave a field that takes no
        // input.
        line->setMaxLength(qMax(1, state->size()));
        const Enums::ContentTypes content = state->contentType();
        // Relies on the order of the enumerators: each content type from ContentSerialNumber to
        // ContentPasswordFactory needs exactly eight digits. Fewer can be typed, but
        // setModelData() does not write them.
        if (content >= Enums::ContentSerialNumber && content <= Enums::ContentPasswordFactory) {
            line->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{8}")), line));
        }
        editor = line;
        break;
    }
    case Kind::Phone: {
        auto* popup = new PLCWPHONENUMEdit(parent, option, state, online);
        // The popup ends the editing itself; the slots find it again through sender().
        connect(popup, &PLCWPHONENUMEdit::commitAndCloseEditor, this, &EditorDelegate::commitAndCloseEditor);
        connect(popup, &PLCWPHONENUMEdit::rollbackAndCloseEditor, this, &EditorDelegate::rollbackAndCloseEditor);
        return popup;
    }
    case Kind::Program: {
        // A list of another length than a week of quarter-hours cannot be
        // edited by day; it is shown read-only and never written.
        const bool full = state->value().toList().size() == PLCWTPROGEdit::ProgramSize;
        auto* popup = new PLCWTPROGEdit(parent, option, state, online && full);
        connect(popup, &PLCWTPROGEdit::commitAndCloseEditor, this, &EditorDelegate::commitAndCloseEditor);
        connect(popup, &PLCWTPROGEdit::rollbackAndCloseEditor, this, &EditorDelegate::rollbackAndCloseEditor);
        return popup;
    }
    case Kind::Time: {
        auto* line = new QLineEditEx(parent);
        const int lo = int(limits.lo);
        const int hi = int(limits.hi);
        line->setValidator(new TimeValidator(state, lo, hi, line));
        line->setToolTip(limitToolTip(limits, [state](double v) { return state->timeToText(int(v)); }));
        // The mask depends on the value and on both limits. setEditorData() passes the same three
        // to timeToEditText(), so that the text fits the mask.
        inputMask = state->timeInputMask(state->value().toInt(), lo, hi);
        editor = line;
        break;
    }
    case Kind::Date: {
        auto* edit = new QDateEdit(parent);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        editor = edit;
        break;
    }
    case Kind::DateTime: {
        auto* edit = new QDateTimeEdit(parent);
        // The controller's wall clock, held as UTC: shown and written unshifted.
        edit->setTimeSpec(Qt::UTC);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm"));
        editor = edit;
        break;
    }
    case Kind::Ip: {
        auto* line = new QLineEditEx(parent);
        // The three branches of a field cover up to 199, 200 to 249 and 250 to 255; 256 matches
        // none. A field may be empty, which lets the user clear it while typing, and parseIp()
        // then reads it as 0.
        const QString pattern = QStringLiteral(
            "((1{0,1}[0-9]{0,2}|2[0-4]{1,1}[0-9]{1,1}|25[0-5]{1,1})\\.){3,3}"
            "(1{0,1}[0-9]{0,2}|2[0-4]{1,1}[0-9]{1,1}|25[0-5]{1,1})");
        line->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), line));
        editor = line;
        break;
    }
    case Kind::RmAdr: {
        // Up to four hexadecimal digits; setModelData() splits them into a list of four numbers.
        auto* line = new QLineEditEx(parent);
        line->setMaxLength(4);
        line->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F]+")), line));
        editor = line;
        break;
    }
    }

    editor->setFixedSize(w, 25);
    editor->setFont(font);
    editor->setFixedHeight(h);
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        widenComboList(combo);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!inputMask.isEmpty())
            line->setInputMask(inputMask);
    }
    else if (auto* date = qobject_cast<QDateTimeEdit*>(editor))
        date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return editor;
}

// Called when the editor opens, when the view refreshes it and from refreshOpenEditor(). On the
// first call kFilled is not yet set, so the editor is always filled then.
void EditorDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    PLCStrState* state = PLCWParamsDM::stateOf(index);
    if (!state || !editor)
        return;
    const Kind kind = kindOf(state->type());
    const QVariant value = state->value();

    // The popups are filled on each call, without the check for uncommitted changes that the other
    // editors get.
    if (auto* phone = qobject_cast<PLCWPHONENUMEdit*>(editor)) {
        auto* p = qobject_cast<PLCStrParamTP_PHONENUM*>(state);
        if (p)
            phone->setData(p->phoneNumber(), p->status(), state->enumItems());
        return;
    }
    if (auto* program = qobject_cast<PLCWTPROGEdit*>(editor)) {
        program->setProgram(value.toList());
        return;
    }
    // The view fills an open editor anew whenever its row changes (a value
    // read, another language): what the user changed and has not committed
    // yet stays.
    const QVariant filled = editor->property(kFilled);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The items in the language of the moment.
        const bool touched = filled.isValid() && combo->currentIndex() != filled.toInt();
        // Remembered by value and not by index, because the list is built anew and its visible
        // items may differ.
        const QVariant chosen = combo->currentData();
        {
            // Without the blocker, clearing and refilling would signal index changes that the user
            // did not make.
            const QSignalBlocker blocker(combo);
            combo->clear();
            fillCombo(combo, state, kind);
        }
        widenComboList(combo);
        if (touched) {
            // kFilled keeps its old index, so that setModelData() still sees a change. A choice
            // that is no longer offered gives -1, and then nothing is written.
            combo->setCurrentIndex(combo->findData(chosen));
            return;
        }
        // A value whose item ITM_VIS hides is not found and leaves the combo at -1, without a
        // selection; setModelData() writes nothing for it unless the user chooses an item.
        const int i = kind == Kind::Bool ? (value.toInt() != 0 ? 1 : 0) : combo->findData(value.toUInt());
        combo->setCurrentIndex(i);
        editor->setProperty(kFilled, combo->currentIndex());
        return;
    }
    if (auto* dateTime = qobject_cast<QDateTimeEdit*>(editor)) {
        // A difference from the noted content means that the user has changed the date.
        if (filled.isValid() && dateTime->dateTime() != filled.toDateTime())
            return;
        QDateTime dt = value.toDateTime();
        if (kind == Kind::DateTime) {
            // setTimeSpec() relabels the value without converting it: 14:30 stays 14:30, where
            // toUTC() could shift the hour.
            dt.setTimeSpec(Qt::UTC);
            dateTime->setDateTime(dt);
        } else {
            dateTime->setDate(dt.date());
        }
        // Read back from the editor and not taken from the value, since the editor can bound a
        // date and QDateEdit has a time of day of its own. The later comparisons thus find a
        // difference only after a real change.
        editor->setProperty(kFilled, dateTime->dateTime());
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (filled.isValid() && line->text() != filled.toString())
            return;
        QString text;
        if (kind == Kind::Time) {
            const Limits limits = limitsOf(state, kind);
            text = state->timeToEditText(value.toInt(), int(limits.lo), int(limits.hi));
        } else {
            text = editText(state, kind, controllerLocale(m_plc));
        }
        line->setText(text);
        // Again read back: an input mask or the maximum length can alter the text on its way in.
        editor->setProperty(kFilled, line->text());
        return;
    }
}

// Writes only what differs from the filled content and passes the checks. Anything else is dropped
// without a message and the structure keeps its value. Tables that are not for parameters write
// nothing.
void EditorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    PLCStrState* state = PLCWParamsDM::stateOf(index);
    if (!state || !editor || !m_isParams)
        return;
    auto* param = qobject_cast<PLCStrParam*>(state);
    const Kind kind = kindOf(state->type());
    const QVariant filled = editor->property(kFilled);

    if (auto* phone = qobject_cast<PLCWPHONENUMEdit*>(editor)) {
        auto* p = qobject_cast<PLCStrParamTP_PHONENUM*>(state);
        // Offline nothing could reach the controller: the editor only shows.
        if (!p || !phone->isOnline())
            return;
        QString number;
        ushort status = 0;
        phone->getData(number, status);
        // Number and status are separate writes, each made only where it differs.
        if (number != p->phoneNumber())
            p->setPhoneNumber(number);
        if (status != p->status())
            p->setStatus(status);
        if (auto* m = qobject_cast<PLCWParamsDM*>(model))
            m->refreshRow(index);
        return;
    }
    if (auto* programEdit = qobject_cast<PLCWTPROGEdit*>(editor)) {
        const QVariantList program = programEdit->program();
        // The flag given by createEditor() is false both offline and for a list of the wrong
        // length.
        if (!programEdit->isOnline() || program.size() != PLCWTPROGEdit::ProgramSize)
            return;
        if (program != state->value().toList())
            state->setValue(program);
        return;
    }

    // A state that is not a PLCStrParam has no check of its own and accepts the value.
    auto valid = [param](const QVariant& v) { return !param || param->isValueValid(v); };

    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int i = combo->currentIndex();
        // No selection, or the index the editor was filled with, means that there is nothing to
        // write.
        if (i < 0 || (filled.isValid() && filled.toInt() == i))
            return;
        if (kind == Kind::Bool)
            state->setValue(i != 0);
        else
            state->setValue(combo->itemData(i).toUInt());
        return;
    }
    if (auto* dateTime = qobject_cast<QDateTimeEdit*>(editor)) {
        if (filled.isValid() && filled.toDateTime() == dateTime->dateTime())
            return;
        QVariant v;
        if (kind == Kind::DateTime) {
            // The editor already works in UTC, so toUTC() changes nothing in the clock time.
            v = dateTime->dateTime().toUTC();
        } else {
            // The instant of the new day at the time of day the old value had.
            const QDateTime old = state->value().toDateTime();
            const QTime time = old.isValid() ? old.time() : QTime(0, 0);
            // An old value of 3 May 14:30 UTC and a chosen 7 May give 7 May 14:30 UTC. Without a
            // valid old value it is midnight local time.
            v = QDateTime(dateTime->date(), time, old.isValid() ? old.timeSpec() : Qt::LocalTime);
        }
        if (valid(v))
            state->setValue(v);
        return;
    }
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line)
        return;
    const QString text = line->text();
    if (filled.isValid() && filled.toString() == text)
        return;
    // Clearing a field cancels the edit, except for a string, where empty text is a value.
    if (kind != Kind::String && text.trimmed().isEmpty())
        return;

    const QLocale locale = controllerLocale(m_plc);
    switch (kind) {
    case Kind::Signed:
    case Kind::Unsigned: {
        double d = 0;
        // Rejects a number with a fraction instead of cutting it off.
        if (!parseNumber(text, locale, &d) || d != std::floor(d))
            return;
        const Limits limits = limitsOf(state, kind);
        // Must come before the casts below: integer limits lie within the type's range, so a
        // number that passes fits int or uint.
        if (d < limits.lo || d > limits.hi)
            return;
        // The step over qint64 carries the upper half of the unsigned range: 4294967295 fits uint
        // but not int.
        const QVariant v = kind == Kind::Signed ? QVariant(int(qint64(d))) : QVariant(uint(qint64(d)));
        if (valid(v))
            state->setValue(v);
        return;
    }
    case Kind::Real: {
        double d = 0;
        if (!parseNumber(text, locale, &d))
            return;
        const Limits limits = limitsOf(state, kind);
        // Only the comparison rounds, to match the limits rounded in limitsOf(); the value goes on
        // as it was parsed.
        if (round(d, state->precision()) < limits.lo || round(d, state->precision()) > limits.hi)
            return;
        if (valid(d))
            state->setValue(d);
        return;
    }
    case Kind::String:
        // Strings without a validator skip this test and go straight to valid().
        if (line->validator() && !line->hasAcceptableInput())
            return;
        if (valid(text))
            state->setValue(text);
        return;
    case Kind::Time: {
        // Tested before the conversion, so that timeFromText() gets only text that the mask and
        // TimeValidator accept.
        if (!line->hasAcceptableInput())
            return;
        const int ms = state->timeFromText(text);
        if (valid(ms))
            state->setValue(ms);
        return;
    }
    case Kind::Ip: {
        QVariantList bytes;
        if (parseIp(text, &bytes))
            state->setValue(bytes);
        return;
    }
    case Kind::RmAdr: {
        QVariantList digits;
        // One list entry for each character, with missing ones set to 0 on the right: \"1F\" gives
        // 1, 15, 0, 0.
        for (int i = 0; i < 4; ++i) {
            bool ok = false;
            const uint d = i < text.size() ? QString(text.at(i)).toUInt(&ok, 16) : 0;
            digits << (ok ? d : 0u);
        }
        state->setValue(digits);
        return;
    }
    default:
        return;
    }
}

void EditorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    // The popups place themselves as windows beside the cell.
    if (qobject_cast<PLCWPHONENUMEdit*>(editor) || qobject_cast<PLCWTPROGEdit*>(editor))
        return;
    // The editor's width was fixed to its cell's when it opened; a cell that
    // grew since (another language, a longer value) is covered whole.
    if (m_table)
        editor->setFixedWidth(m_table->columnWidth(index.column()));
    // Comes last because the base class sets the geometry, and a widget's fixed width overrules
    // the width asked for there.
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

// Works only as a slot: sender() is null in a direct call, and then nothing happens. commitData
// must go out first, since the view reads the editor through setModelData() while it is still
// open; NoHint keeps the view from opening the next cell.
void EditorDelegate::commitAndCloseEditor()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, NoHint);
}

// Without commitData the view does not call setModelData(), so the popup's content is dropped.
void EditorDelegate::rollbackAndCloseEditor()
{
    auto* editor = qobject_cast<QWidget*>(sender());
    if (!editor)
        return;
    emit closeEditor(editor, NoHint);
}
