/*
 * Hands out the process's single ModuleState, built on first call.
 */
#include "module_state.h"

namespace plex {

ModuleState& Module()
{
    static ModuleState state;
    return state;
}

}  // namespace plex
