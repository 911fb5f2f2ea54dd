#pragma once

#include "PLCItem.h"

// One value of a structure's enumeration (an ENUM element) with its texts.
// Owned by the controller's list of enumeration items; no QObject parent.
class PLCEnumItem : public PLCItem
{
    Q_OBJECT
    Q_PROPERTY(uint value READ value)

public:
    explicit PLCEnumItem(PLC* plc);

    virtual uint value() const;

    // Written once by the definition-file reader, right after construction.
    uint m_value = 0;
};
