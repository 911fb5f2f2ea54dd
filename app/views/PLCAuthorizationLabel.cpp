/*
 * Maps the level that authorizations() reads in the constructor to a background colour and one
 * letter, with a grey question mark standing for no controller.
 */
#include "PLCAuthorizationLabel.h"

#include "PLCDb.h"

PLCAuthorizationLabel::PLCAuthorizationLabel(QWidget* parent, PLCDb* plc)
    : QLabel(parent)
    , m_plc(plc)
{
    setFixedSize(30, 30);
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setTextFormat(Qt::PlainText);

    switch (authorizations()) {
    case -1:
        setStyleSheet(QStringLiteral("background-color: lightGray"));
        setText(QStringLiteral("?"));
        break;
    case Enums::aut_User:
        setStyleSheet(QStringLiteral("background-color: white"));
        setText(QStringLiteral("U"));
        break;
    case Enums::aut_Service:
        setStyleSheet(QStringLiteral("background-color: yellow"));
        setText(QStringLiteral("S"));
        break;
    case Enums::aut_MasterService:
        setStyleSheet(QStringLiteral("background-color: magenta"));
        setText(QStringLiteral("M"));
        break;
    case Enums::aut_Factory:
        setStyleSheet(QStringLiteral("background-color: red"));
        setText(QStringLiteral("F"));
        break;
    // A level without a case of its own leaves the box without text or colour.
    default:
        break;
    }
}

QPointer<PLCDb> PLCAuthorizationLabel::plc() const
{
    return m_plc;
}

// Reads the level anew at each call and falls back to -1 once the controller is deleted, while the
// letter on the box stays.
int PLCAuthorizationLabel::authorizations() const
{
    return m_plc ? int(m_plc->authorization()) : -1;
}
