# Fails when one of the given sources includes the Quirn device object's header: the worker
# threads, the compression steps, the framework's interfaces and the framework's device pieces
# (feeding machine, connection polling, document table, ...) know a device only through their
# interfaces. Each item is a folder (its sources, all levels down) or a pattern of file names,
# relative to the source tree.
#   cmake -DSOURCE=<source tree> -DSOURCES=<item>,<item>... -P CheckDeviceHeaderUse.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" items "${SOURCES}")
set(offenders "")
set(scanned 0)
foreach(item IN LISTS items)
  if(IS_DIRECTORY ${SOURCE}/${item})
    file(GLOB_RECURSE sources ${SOURCE}/${item}/*.h ${SOURCE}/${item}/*.cpp)
  else()
    file(GLOB sources ${SOURCE}/${item})
  endif()
  if(NOT sources)
    message(FATAL_ERROR "No sources match ${SOURCE}/${item}")
  endif()
  foreach(source IN LISTS sources)
    math(EXPR scanned "${scanned} + 1")
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]quirn/device/SorterDevice\\.h[\">]")
    if(lines)
      file(RELATIVE_PATH name ${SOURCE} ${source})
      string(APPEND offenders "\n  ${name}")
    endif()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "These sources include quirn/device/SorterDevice.h:${offenders}")
endif()
message(STATUS "${scanned} sources, none includes quirn/device/SorterDevice.h")
