# Platform choices in one place: which real backends and which fakes are built.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent Test Xml Svg)
find_package(Threads REQUIRED)
# X11 only: the server time that the clipboard's owner needs.
find_package(Qt5 5.15 QUIET COMPONENTS X11Extras)
# The desktop portal's key input on Wayland desktops goes over D-Bus.
find_package(Qt5 5.15 QUIET COMPONENTS DBus)

# Register a backend for the configure-time summary.
#   corvane_backend(REAL "X11 keyboard hooks (XGrabKey, XInput2)")
#   corvane_backend(FAKE "recording keyboard hook")
function(corvane_backend kind text)
    if(kind STREQUAL "REAL")
        set(CORVANE_REAL_BACKENDS "${CORVANE_REAL_BACKENDS};${text}" CACHE INTERNAL "")
    else()
        set(CORVANE_FAKE_BACKENDS "${CORVANE_FAKE_BACKENDS};${text}" CACHE INTERNAL "")
    endif()
endfunction()

set(CORVANE_REAL_BACKENDS "" CACHE INTERNAL "")
set(CORVANE_FAKE_BACKENDS "" CACHE INTERNAL "")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CORVANE_PLATFORM "linux")
else()
    set(CORVANE_PLATFORM "other")
endif()

function(corvane_print_backends)
    message(STATUS "Corvane platform: ${CORVANE_PLATFORM}")
    foreach(item IN LISTS CORVANE_REAL_BACKENDS)
        if(item)
            message(STATUS "  real backend: ${item}")
        endif()
    endforeach()
    foreach(item IN LISTS CORVANE_FAKE_BACKENDS)
        if(item)
            message(STATUS "  fake backend: ${item}")
        endif()
    endforeach()
endfunction()
