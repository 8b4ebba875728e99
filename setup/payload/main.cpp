// SPDX-License-Identifier: GPL-3.0-or-later
// velmora-payload OUT.zip STAGE: writes the setup program's payload from a staging folder
// that holds music/, app/ and runtime/. SOURCE_DATE_EPOCH, when set, stamps every entry.
#include "PayloadBuilder.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora-payload OUT.zip STAGING-FOLDER\n");
        return 2;
    }
    velmora::setup::ZipWriter zip;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        zip.setTimestamp(std::strtoll(epoch, nullptr, 10));
    }
    std::string error;
    if (!zip.open(argv[1]) || !velmora::setup::addStage(zip, argv[2], error) || !zip.finish()) {
        std::fprintf(stderr, "velmora-payload: %s\n",
                     error.empty() ? zip.error().c_str() : error.c_str());
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
