/*
 * Copies one field's description and works out how many record bytes the field takes up.
 */
#include "PLCStructureItem.h"

#include <algorithm>

void PLCStructureItem::copy(const PLCStructureItem& other)
{
    m_name = other.m_name;
    m_type = other.m_type;
    m_unitId = other.m_unitId;
    m_location = other.m_location;
    m_offset = other.m_offset;
    m_bit = other.m_bit;
    m_size = other.m_size;
    m_precision = other.m_precision;
    m_arrRows = other.m_arrRows;
    m_arrCols = other.m_arrCols;
    m_arrSize = other.m_arrSize;
    m_strSize = other.m_strSize;
}

int PLCStructureItem::span() const
{
    // Negative sizes count as 0, so the span never comes out negative.
    int span = std::max(std::max(m_size, m_arrSize), 0);
    // A BOOL array skips this, as its arrSize already gives the length.
    if (m_type == Enums::BOOL && m_arrSize <= 0)
        span = std::max(span, 1);
    return span;
}
