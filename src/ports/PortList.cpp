#include "ports/PortList.h"

#include "ports/PortTable.h"

void ListSerialPorts(PortList& ports, const std::string& tableRoot)
{
    ports.clear();

    // No table gives no ports; the fallback names are for a table that lists nothing usable.
    if (!port_table::ReadPortTable(tableRoot, ports))
        return;

    if (ports.empty())
    {
        for (const char* name : port_table::kFallbackPortNames)
            ports.push_back({name, name});
    }
}
