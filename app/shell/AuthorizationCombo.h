#pragma once

#include "Enums.h"

class QComboBox;

// The authorization choice of the connect dialog's tabs: the four levels a
// user can log in with, in value order, each item carrying its value.
void fillAuthorizationCombo(QComboBox* combo);
// The current item's level; aut_User when no item is current.
Enums::Authorizations authorizationOf(const QComboBox* combo);
