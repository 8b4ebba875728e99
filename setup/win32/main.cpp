// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32Host.h"

// No command line is read.
int wmain()
{
    velmora::setup::Win32Host host;
    return velmora::setup::runSetup(host);
}
