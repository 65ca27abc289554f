# sorvel_library_interface(<target> [<map>]): the shared library exports what the version script
# <target>.map beside its CMakeLists (or the script <map>, for a library built from the same
# sources as another) names, and nothing else: no template of the C++ runtime
# that its code instantiates, no symbol of the linker. Each library so marked is listed for
# the test that holds every library's dynamic symbols to its interface.
function(sorvel_library_interface target)
  set(map ${CMAKE_CURRENT_SOURCE_DIR}/${target}.map)
  if(ARGC GREATER 1)
    set(map ${ARGV1})
  endif()
  target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  set_property(GLOBAL APPEND PROPERTY SORVEL_INTERFACE_LIBRARIES ${target})
endfunction()
