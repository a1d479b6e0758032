// switches.cpp -- the switch table's rows and their holds
#include "platform/env/switches.h"

// Expands switches.def twice, into the rows that describe the switches and into the holds their
// reads go through. Both arrays follow the order of PortSwitchId, so one id indexes either.
const PortSwitchRow g_port_switches[PORT_SWITCH_COUNT] = {
#define PORT_SWITCH(name, kind, help) {#name, PortSwitchKind::kind, help},
#define PORT_SWITCH_ALSO(name, kind, help) {#name, PortSwitchKind::kind, help},
#include "platform/env/switches.def"
#undef PORT_SWITCH
#undef PORT_SWITCH_ALSO
};

// A PORT_SWITCH_ALSO entry gives its bare name here too, so the two rows of one name share the
// variable but not the hold.
PortEnvHold g_port_switch_holds[PORT_SWITCH_COUNT] = {
#define PORT_SWITCH(name, kind, help) {#name, help},
#define PORT_SWITCH_ALSO(name, kind, help) {#name, help},
#include "platform/env/switches.def"
#undef PORT_SWITCH
#undef PORT_SWITCH_ALSO
};

const char* port_switch_kind_name(PortSwitchKind kind) {
    switch (kind) {
    case PortSwitchKind::Bool: return "bool";
    case PortSwitchKind::Int: return "int";
    case PortSwitchKind::Float: return "float";
    case PortSwitchKind::Dec: return "decimal";
    case PortSwitchKind::List: return "numbers";
    case PortSwitchKind::Text: return "text";
    case PortSwitchKind::Present: return "presence";
    case PortSwitchKind::Is: return "exact";
    case PortSwitchKind::On: return "value";
    case PortSwitchKind::Now: return "every-call";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

void port_switch_print_list(FILE* out) {
    for (const PortSwitchRow& r : g_port_switches)
        std::fprintf(out, "%-56s %-10s %s\n", r.name, port_switch_kind_name(r.kind), r.help);
}
