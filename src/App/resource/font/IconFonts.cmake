# The icon fonts compiled into the program as ":/resource/font/<file>".
# They are free fonts from Debian packages (dev.sh installs them), renamed at
# configure time to the families the program asks for:
#   iconfont                     <- Material Icons (fonts-material-design-icons-iconfont)
#   FontAwesome                  <- Font Awesome 4.7 (fonts-font-awesome), as it is
#   Font Awesome 6 Pro Regular   <- Fork Awesome (fonts-fork-awesome)
#   pe-icon-set-weather          <- Elusive Icons (fonts-elusive-icons)
set(_font_src ${CMAKE_CURRENT_LIST_DIR})
set(_font_out ${CMAKE_BINARY_DIR}/resource/font)
file(MAKE_DIRECTORY ${_font_out})

# Debian's interpreter: fontTools comes from python3-fonttools.
find_program(CORVANE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT CORVANE_SYSTEM_PYTHON)
    find_program(CORVANE_SYSTEM_PYTHON python3)
endif()

set(_font_files "")
function(_corvane_icon_font target family)
    set(source "")
    foreach(candidate IN LISTS ARGN)
        if(EXISTS ${candidate})
            set(source ${candidate})
            break()
        endif()
    endforeach()
    if(NOT source)
        message(WARNING "icon font for \"${family}\" not found (${ARGN}); its glyphs use the default font")
        return()
    endif()
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    set(out ${_font_out}/${target})
    if(family STREQUAL "")
        configure_file(${source} ${out} COPYONLY)
    else()
        if(NOT EXISTS ${out} OR ${source} IS_NEWER_THAN ${out} OR ${_font_src}/rename_family.py IS_NEWER_THAN ${out})
            execute_process(
                COMMAND ${CORVANE_SYSTEM_PYTHON} ${_font_src}/rename_family.py ${source} ${out} ${family}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
            if(NOT rc EQUAL 0)
                message(WARNING "cannot rename ${source} to \"${family}\" (python3-fonttools missing?): ${err}")
                return()
            endif()
        endif()
    endif()
    set(_font_files "${_font_files};${target}" PARENT_SCOPE)
endfunction()

set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_font_src}/rename_family.py)

_corvane_icon_font(iconfont.ttf "iconfont"
    /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
_corvane_icon_font(fontawesome-webfont.ttf ""
    /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf
    /usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf)
_corvane_icon_font(fa-regular-400.ttf "Font Awesome 6 Pro Regular"
    /usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf
    /usr/share/fonts-fork-awesome/fonts/forkawesome-webfont.ttf)
_corvane_icon_font(pe-icon-set-weather.ttf "pe-icon-set-weather"
    /usr/share/fonts/truetype/elusive-icons/elusiveicons-webfont.ttf
    /usr/share/fonts-elusive-icons/fonts/elusiveicons-webfont.ttf)

set(_qrc "<RCC>\n  <qresource prefix=\"/resource/font\">\n")
foreach(f IN LISTS _font_files)
    if(f)
        string(APPEND _qrc "    <file alias=\"${f}\">${_font_out}/${f}</file>\n")
    endif()
endforeach()
string(APPEND _qrc "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/resource/corvane_fonts.qrc CONTENT "${_qrc}")
target_sources(CorvaneApp PRIVATE ${CMAKE_BINARY_DIR}/resource/corvane_fonts.qrc)
