#pragma once

#include "datapacket.h"

// What a client cache asks of its provider.
class IAppServer
{
public:
    virtual ~IAppServer() = default;
    // Every row of the provider's data set with the column descriptions; leaves the data set
    // on its first row.
    virtual DataPacket AS_GetRecords() = 0;
    // Writes the delta in one transaction; maxErrors -1 means no limit.
    virtual ApplyResult AS_ApplyUpdates(const Delta& delta, int maxErrors) = 0;
    // Puts the provider's data set back on its first row.
    virtual void reset() = 0;
};
