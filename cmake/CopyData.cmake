# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DSOURCE=data -DTARGET=build/MyDvorlin -P CopyData.cmake
# Puts the shipped data next to the program. A file is copied when the program folder lacks it or
# holds an older one, so a rebuild brings new shipped data but never overwrites what the
# program itself has changed since. With -DONLY_MISSING=ON a file is copied only where there is
# none.
file(GLOB_RECURSE shipped RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(name IN LISTS shipped)
    get_filename_component(base "${name}" NAME)
    if(base MATCHES "^\\.")
        continue()
    endif()
    # The dialogue's readable source is turned into tables by the build, not shipped as is.
    if(name MATCHES "^dialogue/")
        continue()
    endif()
    set(from "${SOURCE}/${name}")
    set(to "${TARGET}/${name}")
    if(NOT EXISTS "${to}" OR (NOT ONLY_MISSING AND "${from}" IS_NEWER_THAN "${to}"))
        get_filename_component(folder "${to}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${from}" "${to}")
    endif()
endforeach()
