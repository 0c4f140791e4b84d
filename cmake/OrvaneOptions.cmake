# Compiler flags shared by every target of the project.
add_library(orvane_options INTERFACE)
target_compile_options(orvane_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
if(ORVANE_WERROR)
  target_compile_options(orvane_options INTERFACE -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives on coroutine frames and std::variant at -O2.
  target_compile_options(orvane_options INTERFACE -Wno-maybe-uninitialized -Wno-dangling-reference)
endif()

if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZE})
  if(ORVANE_SANITIZE MATCHES "undefined")
    # clang 14 miscompiles coroutines under -fsanitize=function ("Cannot represent a difference
    # across sections").
    add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=function)
  endif()
endif()

# Defines a core library of one area: orvane_add_library(<area> SOURCES ... DEPS ...)
function(orvane_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE orvane_options ${ARG_PRIVATE_DEPS})
endfunction()
