/*
 * Stores each authorization level as its combo item's data and reads the choice back from there,
 * so the displayed text is never parsed.
 */
#include "AuthorizationCombo.h"

#include <QComboBox>

void fillAuthorizationCombo(QComboBox* combo)
{
    for (Enums::Authorizations a : {Enums::aut_User, Enums::aut_Service, Enums::aut_MasterService, Enums::aut_Factory})
        combo->addItem(Enums::authorizationName(a), int(a));
}

Enums::Authorizations authorizationOf(const QComboBox* combo)
{
    if (combo->currentIndex() < 0)
        return Enums::aut_User;
    return Enums::Authorizations(combo->currentData().toInt());
}
