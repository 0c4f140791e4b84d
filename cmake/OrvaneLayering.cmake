# Writes what every library of the project links, for scripts/check-layering: an include check
# alone misses a toolkit that reaches a core library through another library's link interface.
# One line per library: name, source folder and its links (build and interface), tab-separated.
# Included once every target exists.

function(orvane_layering_targets dir out_var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    orvane_layering_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

orvane_layering_targets(${PROJECT_SOURCE_DIR} orvane_layering_all_targets)
set(orvane_layering_lines "")
foreach(target IN LISTS orvane_layering_all_targets)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "_LIBRARY$")
    continue()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH source_dir ${PROJECT_SOURCE_DIR} ${source_dir})
  string(APPEND orvane_layering_lines
    "${target}\t${source_dir}\t$<TARGET_PROPERTY:${target},LINK_LIBRARIES>;$<TARGET_PROPERTY:${target},INTERFACE_LINK_LIBRARIES>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layering/links.txt CONTENT "${orvane_layering_lines}")
