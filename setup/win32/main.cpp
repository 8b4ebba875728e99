#include "Win32Host.h"

// No command line is read.
int wmain()
{
    velmora::setup::Win32Host host;
    return velmora::setup::runSetup(host);
}
