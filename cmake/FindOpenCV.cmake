# OpenCV 4 as Debian's per-module packages ship it (libopencv-core-dev, -imgproc-dev, ...):
# headers and libraries without a CMake package file. find_package(OpenCV COMPONENTS core ...)
# makes an imported target opencv_<component> for each component, the names OpenCV's own
# package file gives them.
find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(OpenCV_LIBS)
set(_opencv_missing)
foreach(_part IN LISTS OpenCV_FIND_COMPONENTS)
  find_library(OpenCV_${_part}_LIBRARY opencv_${_part})
  if(NOT OpenCV_${_part}_LIBRARY OR NOT OpenCV_INCLUDE_DIR)
    list(APPEND _opencv_missing ${_part})
    continue()
  endif()
  if(NOT TARGET opencv_${_part})
    add_library(opencv_${_part} SHARED IMPORTED)
    set_target_properties(opencv_${_part} PROPERTIES
      IMPORTED_LOCATION ${OpenCV_${_part}_LIBRARY}
      INTERFACE_INCLUDE_DIRECTORIES ${OpenCV_INCLUDE_DIR})
  endif()
  list(APPEND OpenCV_LIBS opencv_${_part})
endforeach()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCV REQUIRED_VARS OpenCV_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "missing parts: ${_opencv_missing}")
if(_opencv_missing)
  set(OpenCV_FOUND FALSE)
  if(OpenCV_FIND_REQUIRED)
    message(FATAL_ERROR "OpenCV parts not found: ${_opencv_missing}")
  endif()
endif()
