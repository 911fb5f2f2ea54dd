/*
 * Registers by name the types that queued signals carry, because Qt has to find an argument's type
 * under the name spelt in the signal before it can copy it. This must run before the first such
 * connection.
 */
#include "ModelMetaTypes.h"

#include "Enums.h"
#include "PLCMenuItem.h"
#include "PLCStrState.h"
#include "PLCStructure.h"
#include "TEpsNetCommandData.h"
#include "TecoRouteComm.h"

void registerModelMetaTypes()
{
    registerEpsNetMetaTypes();
    qRegisterMetaType<TecoRouteComm::TRouteCommState>("TecoRouteComm::TRouteCommState");
    qRegisterMetaType<PLCStructure::Priorities>("PLCStructure::Priorities");
    qRegisterMetaType<PLCStrState::CompareResults>("PLCStrState::CompareResults");
    qRegisterMetaType<Enums::Authorizations>("Enums::Authorizations");
    qRegisterMetaType<Enums::ConnectionTypes>("Enums::ConnectionTypes");
    qRegisterMetaType<PLCStructure*>("PLCStructure*");
    qRegisterMetaType<PLCMenuItem*>("PLCMenuItem*");
}
