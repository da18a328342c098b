# The program's translations, compiled by lrelease and carried in its
# resources as ":/resource/translations/<language>.qm" (QUIHelper::setTranslator).
find_package(Qt5LinguistTools REQUIRED)

file(GLOB _corvane_ts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.ts)
set(_qm_out ${CMAKE_BINARY_DIR}/resource/translations)
file(MAKE_DIRECTORY ${_qm_out})
set_source_files_properties(${_corvane_ts} PROPERTIES OUTPUT_LOCATION ${_qm_out})
qt5_add_translation(_corvane_qm ${_corvane_ts})

set(_qrc "<RCC>\n  <qresource prefix=\"/resource/translations\">\n")
foreach(qm IN LISTS _corvane_qm)
    get_filename_component(name ${qm} NAME)
    string(APPEND _qrc "    <file alias=\"${name}\">${qm}</file>\n")
endforeach()
string(APPEND _qrc "  </qresource>\n</RCC>\n")
set(_qm_qrc ${CMAKE_BINARY_DIR}/resource/corvane_translations.qrc)
file(CONFIGURE OUTPUT ${_qm_qrc} CONTENT "${_qrc}")
# Compiled by an explicit rule, which depends on the .qm files it lists, so
# lrelease runs first.
set_source_files_properties(${_qm_qrc} PROPERTIES SKIP_AUTORCC ON)
qt5_add_resources(_qm_rcc ${_qm_qrc})
target_sources(CorvaneApp PRIVATE ${_corvane_qm} ${_qm_rcc})
