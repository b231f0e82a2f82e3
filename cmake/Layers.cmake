# The native layer as one static library per folder of src/ (vantor_<folder>), each linking exactly
# the folders its row of the layer table in docs/architecture.md names: PUBLIC when one of its
# headers includes that folder, PRIVATE otherwise. A build step (vantor_layers) fails when a source
# includes a folder its row does not allow; every library waits for it.
include("${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake")
set(VANTOR_LAYER_TABLE "${PROJECT_SOURCE_DIR}/docs/architecture.md")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VANTOR_LAYER_TABLE}")
vantor_read_layer_table("${VANTOR_LAYER_TABLE}")

file(GLOB_RECURSE _vantor_native CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.cpp" "${PROJECT_SOURCE_DIR}/src/*.hpp")
set(_vantor_layers_stamp "${CMAKE_BINARY_DIR}/layers.stamp")
add_custom_command(
  OUTPUT "${_vantor_layers_stamp}"
  COMMAND ${CMAKE_COMMAND} "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DTABLE=${VANTOR_LAYER_TABLE}"
          "-DSTAMP=${_vantor_layers_stamp}" -P "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake"
  DEPENDS ${_vantor_native} "${VANTOR_LAYER_TABLE}" "${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake"
          "${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake"
  COMMENT "Checking the native layers"
  VERBATIM)
add_custom_target(vantor_layers DEPENDS "${_vantor_layers_stamp}")

# vantor_layer_library(<folder> [PUBLIC <dependency>...] [PRIVATE <dependency>...])
#   The folder's library with the outside libraries it needs besides those of its layers.
function(vantor_layer_library folder)
  cmake_parse_arguments(L "" "" "PUBLIC;PRIVATE" ${ARGN})
  if(NOT folder IN_LIST VANTOR_LAYERS)
    message(FATAL_ERROR "src/${folder} has no row in the layer table of docs/architecture.md")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
  file(GLOB headers "${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp")
  add_library(vantor_${folder} STATIC ${sources})
  vantor_harden(vantor_${folder})
  target_include_directories(vantor_${folder} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  add_dependencies(vantor_${folder} vantor_layers)
  set(header_includes "")
  foreach(header IN LISTS headers)
    file(STRINGS "${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
    string(REGEX MATCHALL "\"[^/\"]+/" found "${lines}")
    list(APPEND header_includes ${found})
  endforeach()
  foreach(dependency IN LISTS VANTOR_LAYER_${folder})
    if("\"${dependency}/" IN_LIST header_includes)
      target_link_libraries(vantor_${folder} PUBLIC vantor_${dependency})
    else()
      target_link_libraries(vantor_${folder} PRIVATE vantor_${dependency})
    endif()
  endforeach()
  target_link_libraries(vantor_${folder} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  if(folder STREQUAL "lib")
    # The JSON and formatting headers are large and used nearly everywhere: compiled once, here.
    target_precompile_headers(vantor_lib PRIVATE <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <map>
                              <memory> <functional> <optional> <filesystem>)
  else()
    target_precompile_headers(vantor_${folder} REUSE_FROM vantor_lib)
  endif()
endfunction()
