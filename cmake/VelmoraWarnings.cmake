# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings apply to the project's own code; -Werror is on unless turned off by hand.
add_compile_options(-Wall -Wextra)
if(VELMORA_WERROR)
    add_compile_options(-Werror)
endif()
