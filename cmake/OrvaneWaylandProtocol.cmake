# orvane_wayland_protocol(<target> <xml>)
# Generates the client header and the interface code of the Wayland protocol described by <xml>
# with wayland-scanner at build time and compiles them into <target>, which links
# PkgConfig::WAYLAND. Sources include the header as "<xml's name without .xml>-client-protocol.h"
# (wayland-scanner's own naming). The generated header keeps to C's habits (casts in its inline
# functions), so it is included as a system header, out of reach of the project's warnings.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(orvane_wayland_protocol target xml)
  get_filename_component(path ${xml} ABSOLUTE)
  get_filename_component(name ${xml} NAME)
  string(REGEX REPLACE "\\.xml$" "" name ${name})
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
  set(header ${folder}/${name}-client-protocol.h)
  set(code ${folder}/${name}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${WAYLAND_SCANNER} client-header ${path} ${header}
    COMMAND ${WAYLAND_SCANNER} private-code ${path} ${code}
    DEPENDS ${path}
    COMMENT "wayland-scanner: ${name}"
    VERBATIM)
  # The interface code is C, compiled apart from the project's C++ warning options.
  string(MAKE_C_IDENTIFIER ${name} identifier)
  add_library(${target}_${identifier} OBJECT ${code})
  target_link_libraries(${target}_${identifier} PRIVATE PkgConfig::WAYLAND)
  target_sources(${target} PRIVATE ${header} $<TARGET_OBJECTS:${target}_${identifier}>)
  target_include_directories(${target} SYSTEM PUBLIC ${folder})
endfunction()
