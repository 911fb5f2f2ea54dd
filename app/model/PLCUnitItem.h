#pragma once

#include "PLCItem.h"

// One unit of measure (a UNIT element) with its texts. A QObject child of its
// controller, which keeps it in its unit table by id.
class PLCUnitItem : public PLCItem
{
    Q_OBJECT
    Q_PROPERTY(uint id READ id)

public:
    explicit PLCUnitItem(PLC* plc);

    virtual uint id() const;

    // Written once by the definition-file reader, right after construction.
    uint m_id = 0;
};
